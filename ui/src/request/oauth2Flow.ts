// The OAuth 2.0 flows: the browser flows of the code grants (with PKCE where asked) and their
// callback, the direct grants, the token request itself, and the refresh before a Send.
import { create } from "zustand";
import { resetOnSignOut } from "../shared/signOutResets";
import { base64url, codeChallenge } from "../shared/pkce";
import type { OAuth2Config } from "../shared/records/authConfig";
import { useSettingsStore } from "../shared/settings/settings";
import { newId } from "../shared/variables/ids";
import type { AuthSource } from "./authChain";
import {
  buildAuthorizationUrl,
  buildTokenRequest,
  callbackUrlOf,
  oauth2ConfigFor,
  oauth2ConfigHash,
  type TokenGrant,
} from "./oauth2Config";
import { isOAuth2CallbackLink } from "./oauth2Link";
import { oauth2Host } from "./oauth2Host";
import { parseTokenResponse, tokenDisplayName, isTokenExpired, type OAuth2Token, type TokenResult } from "./oauth2Token";
import { oauth2TokenActions, resetOAuth2Tokens } from "./oauth2TokenStore";
import { decodeResponseBody, findHeaderValue } from "./responseBody";

export type OAuth2FlowStatus = "idle" | "waiting" | "exchanging" | "done" | "error";

export interface PendingOAuth2Flow {
  state: string;
  /** PKCE only. */
  verifier?: string;
  /** With variables substituted. */
  config: OAuth2Config;
  configHash: string;
  authUrl: string;
  startedAt: number;
  userId: string;
  workspaceId: string;
}

export interface OAuth2FlowState {
  status: OAuth2FlowStatus;
  pending: PendingOAuth2Flow | null;
  error: { error: string; description: string } | null;
  token: OAuth2Token | null;
}

const IDLE: OAuth2FlowState = { status: "idle", pending: null, error: null, token: null };
export const useOAuth2FlowStore = create<OAuth2FlowState>(() => IDLE);

/** A callback later than this after the start fails. */
export const FLOW_WINDOW_MS = 600_000;
export const FLOW_EXPIRED = "The sign-in took too long. Start again.";
export const FLOW_STATE_MISMATCH = "The response doesn’t belong to this request (state mismatch). Start again.";
export const FLOW_MISSING_CODE = "The provider returned no authorization code.";

// Every start and reset begins a new run; an exchange that finishes for an older run is dropped,
// so a flow abandoned (or a user signed out) while its token request was under way leaves nothing.
let run = 0;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function fail(error: string, description: string): void {
  useOAuth2FlowStore.setState({ status: "error", pending: null, error: { error, description } });
}

export function resetOAuth2Flow(): void {
  run++;
  useOAuth2FlowStore.setState(IDLE, true);
}

const randomValue = (size: number) => base64url(crypto.getRandomValues(new Uint8Array(size)));

/** Sends one token request through the host, logs it, and reads the answer. */
export async function requestOAuth2Token(config: OAuth2Config, grant: TokenGrant): Promise<TokenResult> {
  const host = oauth2Host();
  const { timeoutMs, verifySsl } = useSettingsStore.getState().requests;
  const spec = buildTokenRequest(config, grant, {
    requestId: newId(),
    timeoutMs,
    verifySsl,
    callbackUrl: callbackUrlOf(config, host.baseUrl()),
  });
  const ts = Date.now();
  const result = await host.send(spec);
  const logged = {
    kind: "request" as const,
    ts,
    method: spec.method,
    url: spec.url,
    requestHeaders: spec.headers.filter((h) => h.name !== "Authorization"),
    source: "OAuth 2.0" as const,
  };
  if (!result.ok) {
    host.log({ ...logged, error: result.error.message });
    return { ok: false, error: result.error.kind, description: result.error.message };
  }
  const { response } = result;
  host.log({ ...logged, status: response.status, durationMs: response.timings.totalMs });
  const decoded = decodeResponseBody(response.body, response.headers);
  const body = decoded.kind === "text" ? decoded.text : "";
  return parseTokenResponse(response.status, findHeaderValue(response.headers, "content-type") ?? "", body, Date.now());
}

async function exchange(grant: TokenGrant, config: OAuth2Config, configHash: string, userId: string, workspaceId: string) {
  const mine = run;
  const current = () => mine === run;
  useOAuth2FlowStore.setState({ status: "exchanging", error: null });
  try {
    const result = await requestOAuth2Token(config, grant);
    if (!current()) return;
    if (!result.ok) {
      fail(result.error, result.description);
      return;
    }
    const now = Date.now();
    const token: OAuth2Token = {
      id: newId(),
      name: tokenDisplayName(config.tokenName, now),
      ...result.token,
      createdAt: now,
      configHash,
    };
    oauth2TokenActions.add(userId, workspaceId, token);
    useOAuth2FlowStore.setState({ status: "done", pending: null, token });
  } catch (error) {
    if (current()) fail("request_failed", messageOf(error));
  }
}

export interface StartOAuth2Flow {
  store: AuthSource;
  itemId: string;
  userId: string;
  /** As edited; variables are substituted here. */
  config: OAuth2Config;
}

/** Starts a flow; the one pending before is abandoned. Settles once the browser is open or the token is in. */
export async function startOAuth2Flow({ store, itemId, userId, config: edited }: StartOAuth2Flow): Promise<void> {
  const config = oauth2ConfigFor(store, itemId, edited);
  const configHash = oauth2ConfigHash(config);
  const workspaceId = store.workspaceId;
  resetOAuth2Flow();
  const mine = run;
  if (config.grantType === "client_credentials" || config.grantType === "password") {
    await exchange({ kind: config.grantType }, config, configHash, userId, workspaceId);
    return;
  }
  try {
    const state = config.state.trim() || randomValue(16);
    const verifier = config.grantType === "authorization_code_pkce" ? randomValue(32) : undefined;
    const authUrl = buildAuthorizationUrl(config, {
      state,
      callbackUrl: callbackUrlOf(config, oauth2Host().baseUrl()),
      ...(verifier ? { codeChallenge: await codeChallenge(verifier) } : {}),
    });
    if (mine !== run) return;
    const pending: PendingOAuth2Flow = {
      state,
      ...(verifier ? { verifier } : {}),
      config,
      configHash,
      authUrl,
      startedAt: Date.now(),
      userId,
      workspaceId,
    };
    useOAuth2FlowStore.setState({ status: "waiting", pending });
    await oauth2Host().openBrowser(authUrl);
  } catch (error) {
    if (mine === run) fail("invalid_config", messageOf(error));
  }
}

export async function reopenOAuth2Browser(): Promise<void> {
  const pending = useOAuth2FlowStore.getState().pending;
  if (pending) await oauth2Host().openBrowser(pending.authUrl).catch(() => undefined);
}

/** The parameters of a callback link, or of its query pasted on its own. */
function callbackParams(text: string): URLSearchParams {
  const trimmed = text.trim();
  const at = trimmed.indexOf("?");
  const query = at === -1 ? trimmed : trimmed.slice(at + 1);
  const hash = query.indexOf("#");
  return new URLSearchParams(hash === -1 ? query : query.slice(0, hash));
}

/** Completes the waiting flow with a callback; answers whether a flow was waiting for it. */
export function handleOAuth2Callback(text: string, now = Date.now()): boolean {
  const { status, pending } = useOAuth2FlowStore.getState();
  if (!pending || status !== "waiting") return false;
  const params = callbackParams(text);
  const error = params.get("error");
  const code = params.get("code");
  if (now - pending.startedAt > FLOW_WINDOW_MS) fail("expired", FLOW_EXPIRED);
  else if (params.get("state") !== pending.state) fail("state_mismatch", FLOW_STATE_MISMATCH);
  else if (error !== null) fail(error, params.get("error_description") ?? "");
  else if (code) {
    const grant: TokenGrant = { kind: "code", code, ...(pending.verifier ? { codeVerifier: pending.verifier } : {}) };
    void exchange(grant, pending.config, pending.configHash, pending.userId, pending.workspaceId);
  } else fail("missing_code", FLOW_MISSING_CODE);
  return true;
}

export const FLOW_FOREIGN_CALLBACK = "A callback link that does not carry the waiting sign-in's state was ignored; the sign-in still waits for its own.";

/**
 * Takes every velloran://oauth2/callback link, whether or not a flow is waiting. Any web page can
 * open such a link, so one without the waiting flow's state is not its answer: it is noted in the
 * console and the flow waits on for its own.
 */
export function handleOAuth2DeepLink(link: string): boolean {
  if (!isOAuth2CallbackLink(link)) return false;
  const { status, pending } = useOAuth2FlowStore.getState();
  if (status === "waiting" && pending && callbackParams(link).get("state") !== pending.state) {
    oauth2Host().log({ kind: "log", level: "warn", ts: Date.now(), text: FLOW_FOREIGN_CALLBACK, source: "OAuth 2.0" });
  } else handleOAuth2Callback(link);
  return true;
}

// Sends that start together for one token share its refresh.
const refreshing = new Map<string, Promise<void>>();

/**
 * Before a Send: refreshes the token of a configuration (variables substituted, its hash) when it
 * is expired and can be refreshed. Never fails. Answers null when there is nothing to refresh, so
 * a send need not wait a turn for it.
 */
export function refreshOAuth2TokenIfNeeded(workspaceId: string, config: OAuth2Config, hash: string, userId: string): Promise<void> | null {
  const token = oauth2TokenActions.tokenFor(workspaceId, hash);
  if (!token?.refreshToken || !isTokenExpired(token, Date.now())) return null;
  const already = refreshing.get(token.id);
  if (already) return already;
  const refreshToken = token.refreshToken;
  const refresh = (async () => {
    let result: TokenResult;
    try {
      result = await requestOAuth2Token(config, { kind: "refresh", refreshToken });
    } catch (error) {
      result = { ok: false, error: "request_failed", description: messageOf(error) };
    }
    if (!result.ok) {
      oauth2Host().log({
        kind: "error",
        ts: Date.now(),
        text: `Couldn’t refresh the OAuth 2.0 token “${token.name}”: ${result.description || result.error}`,
        source: "OAuth 2.0",
      });
      return;
    }
    // What the answer lacks keeps its old value (refresh token, scope, id token, expiry).
    oauth2TokenActions.update(userId, workspaceId, { ...token, ...result.token });
  })().finally(() => refreshing.delete(token.id));
  refreshing.set(token.id, refresh);
  return refresh;
}

/** Forgets any flow of the previous user and the refreshes under way. */
function resetFlowAndRefreshes(): void {
  resetOAuth2Flow();
  refreshing.clear();
}

/** The tokens and any flow of the previous user are gone. */
export function resetOAuth2State(): void {
  resetFlowAndRefreshes();
  resetOAuth2Tokens();
}
// The token store forgets its tokens at sign-out itself.
resetOnSignOut("oauth2", resetFlowAndRefreshes);
