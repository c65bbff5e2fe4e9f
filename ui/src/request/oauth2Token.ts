// Tokens as the token endpoint answers them, and when one counts as expired.
import { z } from "zod";

export interface OAuth2Token {
  id: string;
  name: string;
  accessToken: string;
  tokenType: string;
  refreshToken?: string;
  /** Milliseconds since the epoch; a token without it never expires. */
  expiresAt?: number;
  scope?: string;
  idToken?: string;
  createdAt: number;
  configHash: string;
}

/** The fields of a token that come from the endpoint's answer. */
export type TokenAnswer = Pick<OAuth2Token, "accessToken" | "tokenType" | "refreshToken" | "expiresAt" | "scope" | "idToken">;

export type TokenResult = { ok: true; token: TokenAnswer } | { ok: false; error: string; description: string };

/** Stored tokens are read back through this; a token that does not fit is dropped. */
export const OAuth2TokenSchema = z.object({
  id: z.string().min(1),
  name: z.string(),
  accessToken: z.string().min(1),
  tokenType: z.string(),
  refreshToken: z.string().optional(),
  expiresAt: z.number().optional(),
  scope: z.string().optional(),
  idToken: z.string().optional(),
  createdAt: z.number(),
  configHash: z.string(),
});

export const REFRESH_SKEW_MS = 30_000;

export function isTokenExpired(token: Pick<OAuth2Token, "expiresAt">, now: number, skew = REFRESH_SKEW_MS): boolean {
  return token.expiresAt !== undefined && token.expiresAt - skew <= now;
}

/** The configured name, or "Token" with the local date and time of receipt. */
export function tokenDisplayName(tokenName: string, receivedAt: number): string {
  return tokenName.trim() || `Token ${new Date(receivedAt).toLocaleString()}`;
}

type Answer = Record<string, unknown>;

function parseAnswer(contentType: string, body: string): Answer | undefined {
  if (contentType.toLowerCase().includes("json") || body.startsWith("{")) {
    try {
      const value: unknown = JSON.parse(body);
      return value !== null && typeof value === "object" ? (value as Answer) : undefined;
    } catch {
      // read as a form below
    }
  }
  if (!/^[^=&\s]+=/.test(body)) return undefined;
  const answer: Answer = {};
  for (const [name, value] of new URLSearchParams(body)) if (!(name in answer)) answer[name] = value;
  return answer;
}

/** A text field of an answer: texts as they are, numbers as decimal text, anything else absent. */
function text(answer: Answer | undefined, name: string): string | undefined {
  const value = answer?.[name];
  if (typeof value === "string") return value;
  if (typeof value === "number") return String(value);
  return undefined;
}

export function parseTokenResponse(status: number, contentType: string, body: string, now: number): TokenResult {
  const trimmed = body.trim();
  const answer = parseAnswer(contentType, trimmed);
  const error = answer?.["error"];
  if (typeof error === "string") return { ok: false, error, description: text(answer, "error_description") ?? "" };
  if (status < 200 || status > 299) {
    const description = trimmed === "" ? `The token endpoint answered ${status}.` : trimmed.slice(0, 500);
    return { ok: false, error: `http_${status}`, description };
  }
  const accessToken = text(answer, "access_token");
  if (!accessToken) return { ok: false, error: "invalid_response", description: "The response has no access_token." };

  const token: TokenAnswer = { accessToken, tokenType: text(answer, "token_type") || "Bearer" };
  const refreshToken = text(answer, "refresh_token");
  if (refreshToken) token.refreshToken = refreshToken;
  const expiresIn = Number(text(answer, "expires_in") ?? Number.NaN);
  if (Number.isFinite(expiresIn) && expiresIn > 0) token.expiresAt = now + expiresIn * 1000;
  const scope = text(answer, "scope");
  if (scope) token.scope = scope;
  const idToken = text(answer, "id_token");
  if (idToken) token.idToken = idToken;
  return { ok: true, token };
}
