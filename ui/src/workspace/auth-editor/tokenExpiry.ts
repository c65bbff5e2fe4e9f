import type { OAuth2Token } from "../../request/oauth2Token";

/** How the editor shows a token's expiry; it compares without the refresh skew. */
export function tokenExpiryText(token: Pick<OAuth2Token, "expiresAt">, now: number): string {
  if (token.expiresAt === undefined) return "No expiry";
  if (token.expiresAt <= now) return "Expired";
  const minutes = Math.round((token.expiresAt - now) / 60_000);
  return minutes < 60 ? `Expires in ${minutes} min` : `Expires ${new Date(token.expiresAt).toLocaleString()}`;
}

export const isExpiredNow = (token: Pick<OAuth2Token, "expiresAt">, now: number) =>
  token.expiresAt !== undefined && token.expiresAt <= now;
