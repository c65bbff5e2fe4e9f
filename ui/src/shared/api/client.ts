// The interface's one road to the service's REST API: builds each call, attaches the bearer token,
// keeps the access token fresh with the device-bound refresh token, turns failures into ApiError
// values and checks every answer against its record.
import type { z } from "zod";
import { isExactRecord } from "../records/exactRecord";
import { ApiError, networkError } from "./apiError";
import { loadRecords, type RecordName, type Records } from "./loadRecords";
import type * as R from "./records";
import type * as Q from "./requests";

/** What a call answers: the value of its record, nothing without one. */
type Answer<K extends RecordName> = [K] extends [never] ? void : z.infer<Records[K]>;

export interface TokenStore {
  getAccess(): string | null | undefined;
  getRefresh(): Promise<string | null | undefined> | string | null | undefined;
  setTokens(tokens: R.AuthTokens): Promise<void> | void;
  clear(): Promise<void> | void;
}

export interface ApiClientOptions {
  baseUrl: string;
  fetch?: typeof fetch;
  now?: () => number;
  tokenStore: TokenStore;
  deviceId: () => Promise<string> | string;
  /** Called when a refresh fails for any reason other than the service being out of reach. */
  onSessionEnded?: () => void;
  /**
   * Longest wait for the answer to start (longer for a large request, which must first be sent)
   * and, once it has, for each next part of it; past either the call fails as a network error.
   * A large answer that keeps coming takes as long as it takes.
   */
  timeoutMs?: number;
}

/** A token closer to its expiry than this is refreshed before it is sent. */
export const REFRESH_MARGIN_MS = 60_000;
export const DEFAULT_TIMEOUT_MS = 30_000;
/** The slowest link a request is given time to go out over before its answer is awaited: 256 kbit/s. */
export const SLOW_UPLOAD_BYTES_PER_SECOND = 32 * 1024;

type Query = Record<string, string | number | undefined>;

interface Call<K extends RecordName> {
  method?: "GET" | "POST" | "PUT" | "PATCH" | "DELETE";
  path: string;
  query?: Query;
  body?: unknown;
  /** Sent without the access token. */
  open?: boolean;
  /** The answer's record; without one the answer's body is ignored. */
  answer?: K;
  /** In place of the client's own time limit. */
  timeoutMs?: number;
}

interface Raw {
  status: number;
  text: string;
}

function readJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The answer's body as text, calling `progress` each time a part of it arrives. */
async function readText(response: Response, progress: () => void): Promise<string> {
  const reader = response.body?.getReader();
  if (!reader) return response.text();
  const decoder = new TextDecoder();
  const parts: string[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    progress();
    parts.push(decoder.decode(value, { stream: true }));
  }
  parts.push(decoder.decode());
  return parts.join("");
}

async function errorFrom(raw: Raw): Promise<ApiError> {
  const body = (await loadRecords()).ApiErrorBody.safeParse(readJson(raw.text));
  if (!body.success) return new ApiError(raw.status, "UNKNOWN", `Request failed with status ${raw.status}`);
  const { code, message, details } = body.data.error;
  return new ApiError(raw.status, code, message, details ?? {});
}

/** Seconds of the JWT's numeric `exp`, or null when it can't be read. */
export function tokenExpiry(token: string): number | null {
  const part = token.split(".")[1];
  if (part === undefined) return null;
  try {
    const base64 = part.replace(/-/g, "+").replace(/_/g, "/");
    const json = new TextDecoder().decode(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    const exp: unknown = (JSON.parse(json) as { exp?: unknown } | null)?.exp;
    return typeof exp === "number" && Number.isFinite(exp) ? exp : null;
  } catch {
    return null;
  }
}

/** A refusal that says nothing about the session: the service is down or busy. */
const keepsSession = (error: unknown) => error instanceof ApiError && (error.status === 0 || error.status >= 500 || error.status === 429);

export function createApiClient(options: ApiClientOptions) {
  const fetchFn = options.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => globalThis.fetch(input, init));
  const now = options.now ?? Date.now;
  const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const tokens = options.tokenStore;
  let refreshing: Promise<R.AuthTokens> | null = null;

  async function send(call: Call<RecordName>, access: string | null | undefined): Promise<Raw> {
    // Read while the service answers.
    loadRecords().catch(() => undefined);
    const url = new URL(call.path, options.baseUrl);
    for (const [key, value] of Object.entries(call.query ?? {})) {
      if (value !== undefined) url.searchParams.set(key, String(value));
    }
    const headers: Record<string, string> = {};
    if (call.body !== undefined) headers["content-type"] = "application/json";
    if (!call.open && access) headers.authorization = `Bearer ${access}`;
    const body = call.body === undefined ? undefined : JSON.stringify(call.body);
    const controller = new AbortController();
    const limit = call.timeoutMs ?? timeoutMs;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const waitAtMost = (ms: number) => {
      clearTimeout(timer);
      timer = setTimeout(() => controller.abort(new DOMException("The service did not answer in time", "TimeoutError")), ms);
    };
    waitAtMost(limit + ((body?.length ?? 0) / SLOW_UPLOAD_BYTES_PER_SECOND) * 1000);
    try {
      const response = await fetchFn(url, { method: call.method ?? "GET", headers, body, signal: controller.signal });
      waitAtMost(limit);
      return { status: response.status, text: await readText(response, () => waitAtMost(limit)) };
    } catch (cause) {
      throw networkError(cause);
    } finally {
      clearTimeout(timer);
    }
  }

  async function finish<K extends RecordName>(raw: Raw, answer: K | undefined): Promise<Answer<K>> {
    if (raw.status < 200 || raw.status > 299) throw await errorFrom(raw);
    // Without a record there is nothing to hand on; an answer that doesn't fit throws the
    // validation error, not an ApiError.
    if (!answer) return undefined as Answer<K>;
    const record: z.ZodType = (await loadRecords())[answer];
    // An answer already exactly in its record's form (the service writes its fields in the
    // record's order) is taken as it is, without the full parser's copy.
    const value = readJson(raw.text);
    return (isExactRecord(record, value) ? value : record.parse(value)) as Answer<K>;
  }

  async function runRefresh(): Promise<R.AuthTokens> {
    try {
      const refreshToken = await tokens.getRefresh();
      if (!refreshToken) throw new ApiError(401, "INVALID_REFRESH_TOKEN", "Not signed in");
      const deviceId = await options.deviceId();
      const answer = await request({
        method: "POST",
        path: "/v1/auth/refresh",
        body: { refreshToken, deviceId },
        open: true,
        answer: "RefreshResponse",
      });
      await tokens.setTokens(answer.tokens);
      return answer.tokens;
    } catch (error) {
      if (!keepsSession(error)) {
        await tokens.clear();
        options.onSessionEnded?.();
      }
      throw error;
    }
  }

  /** One refresh at a time: callers that need one while it runs share it. */
  function refreshTokens(): Promise<R.AuthTokens> {
    refreshing ??= runRefresh().finally(() => {
      refreshing = null;
    });
    return refreshing;
  }

  async function freshAccess(): Promise<void> {
    const access = tokens.getAccess();
    if (!access) {
      if (await tokens.getRefresh()) await refreshTokens();
      return;
    }
    const exp = tokenExpiry(access);
    if (exp !== null && exp * 1000 - now() < REFRESH_MARGIN_MS) await refreshTokens();
  }

  async function request<K extends RecordName = never>(call: Call<K>): Promise<Answer<K>> {
    if (call.open) return finish(await send(call, null), call.answer);
    await freshAccess();
    let raw = await send(call, tokens.getAccess());
    if (raw.status === 401 && (await errorFrom(raw)).code === "TOKEN_EXPIRED") {
      await refreshTokens();
      raw = await send(call, tokens.getAccess());
    }
    return finish(raw, call.answer);
  }

  /**
   * Tells the service that the session of these tokens is over, without the token store (the
   * device has forgotten them already): with the access token, or, when that has expired, with
   * one got from the refresh token. Gives up once `timeoutMs` have passed.
   */
  async function endSession(held: { access: string | null; refreshToken: string | null }, limitMs: number): Promise<void> {
    const deadline = now() + limitMs;
    const left = () => Math.max(0, deadline - now());
    const logout = async (access: string) => send({ method: "POST", path: "/v1/auth/logout", timeoutMs: left() }, access);
    if (held.access) {
      const raw = await logout(held.access);
      if (raw.status !== 401 || (await errorFrom(raw)).code !== "TOKEN_EXPIRED") return finish<never>(raw, undefined);
    }
    if (!held.refreshToken) return;
    const body = { refreshToken: held.refreshToken, deviceId: await options.deviceId() };
    const refreshed = await finish(await send({ method: "POST", path: "/v1/auth/refresh", body, open: true, timeoutMs: left() }, null), "RefreshResponse");
    await finish<never>(await logout(refreshed.tokens.accessToken), undefined);
  }

  const get = <K extends RecordName = never>(path: string, answer?: K, query?: Query) => request({ path, answer, query });
  const post = <K extends RecordName = never>(path: string, body?: unknown, answer?: K) => request({ method: "POST", path, body, answer });
  const openPost = <K extends RecordName = never>(path: string, body: unknown, answer?: K) => request({ method: "POST", path, body, answer, open: true });
  const put = <K extends RecordName = never>(path: string, body?: unknown, answer?: K) => request({ method: "PUT", path, body, answer });
  const patch = <K extends RecordName = never>(path: string, body: unknown, answer?: K) => request({ method: "PATCH", path, body, answer });
  const del = (path: string, body?: unknown): Promise<void> => request({ method: "DELETE", path, body });
  const ws = (id: string) => `/v1/workspaces/${id}`;

  return {
    refreshTokens,

    auth: {
      signup: (body: Q.SignupRequest) => openPost("/v1/auth/signup", body, "OtpSent"),
      usernameAvailable: (username: string) =>
        request({ path: "/v1/auth/username-available", query: { username }, open: true, answer: "UsernameAvailability" }),
      verifySignup: (body: Q.VerifySignupRequest) => openPost("/v1/auth/signup/verify", body, "Session"),
      resendOtp: (body: Q.ResendOtpRequest) => openPost("/v1/auth/otp/resend", body, "ResendOtpResponse"),
      login: (body: Q.LoginRequest) => openPost("/v1/auth/login", body, "LoginResult"),
      refresh: (body: Q.RefreshRequest) => openPost("/v1/auth/refresh", body, "RefreshResponse"),
      logout: (): Promise<void> => post("/v1/auth/logout"),
      endSession,
      forgotPassword: (body: { email: string }) => openPost("/v1/auth/password/forgot", body, "ResendOtpResponse"),
      resetPassword: (body: Q.ResetPasswordRequest): Promise<void> => openPost("/v1/auth/password/reset", body),
      oauthStartUrl: (provider: R.OAuthProvider, query: Q.OAuthStartRequest): string =>
        `${new URL(`/v1/auth/oauth/${provider}/start`, options.baseUrl).href}?${new URLSearchParams({ ...query })}`,
      token: (body: Q.OAuthTokenRequest) => openPost("/v1/auth/token", body, "Session"),
      appCode: (body: Q.AppCodeRequest) => post("/v1/auth/app-code", body, "RedirectResponse"),
      webHandoff: () => post("/v1/auth/web-handoff", undefined, "HandoffCode"),
      webHandoffExchange: (code: string) => openPost("/v1/auth/web-handoff/exchange", { code }, "AccessTokenResponse"),
      mfaVerify: (body: Q.MfaVerifyRequest) => openPost("/v1/auth/mfa/verify", body, "Session"),
      mfaEmailSend: (mfaToken: string) => openPost("/v1/auth/mfa/email/send", { mfaToken }, "ResendOtpResponse"),
      passkeyLoginOptions: (email?: string) =>
        openPost("/v1/auth/passkeys/login/options", email === undefined ? {} : { email }, "PasskeyChallenge"),
      passkeyLoginVerify: (body: Q.PasskeyLoginVerifyRequest) => openPost("/v1/auth/passkeys/login/verify", body, "Session"),
    },

    me: {
      get: () => get("/v1/me", "User"),
      update: (body: Q.ProfileUpdate) => patch("/v1/me", body, "User"),
      totpSetup: () => post("/v1/me/mfa/totp/setup", undefined, "TotpSetup"),
      totpEnable: (code: string) => post("/v1/me/mfa/totp/enable", { code }, "RecoveryCodes"),
      totpDisable: (code: string): Promise<void> => post("/v1/me/mfa/totp/disable", { code }),
      regenerateRecoveryCodes: (code: string) => post("/v1/me/mfa/recovery-codes", { code }, "RecoveryCodes"),
      passkeys: {
        list: () => get("/v1/me/passkeys", "PasskeyList"),
        registerOptions: () => post("/v1/me/passkeys/register/options", undefined, "PasskeyChallenge"),
        registerVerify: (body: Q.PasskeyRegisterVerifyRequest) => post("/v1/me/passkeys/register/verify", body, "Passkey"),
        rename: (id: string, name: string) => patch(`/v1/me/passkeys/${id}`, { name }, "Passkey"),
        remove: (id: string) => del(`/v1/me/passkeys/${id}`),
      },
      sessions: {
        list: () => get("/v1/me/sessions", "SessionList"),
        revoke: (id: string) => del(`/v1/me/sessions/${id}`),
        revokeOthers: (): Promise<void> => post("/v1/me/sessions/revoke-others"),
      },
      devices: {
        list: () => get("/v1/me/devices", "DeviceList"),
        revoke: (id: string) => del(`/v1/me/devices/${encodeURIComponent(id)}`),
      },
      changePassword: (body: Q.ChangePasswordRequest): Promise<void> => post("/v1/me/password", body),
      changeEmail: (body: Q.ChangeEmailRequest) => post("/v1/me/email/change", body, "EmailChangeSent"),
      verifyEmailChange: (code: string) => post("/v1/me/email/verify", { code }, "User"),
      sendDeleteCode: (): Promise<void> => post("/v1/me/delete/code"),
      deleteAccount: (body: Q.DeleteAccountRequest) => del("/v1/me", body),
    },

    keys: {
      getMine: () => get("/v1/keys/me", "UserKeyMaterial"),
      setUp: (body: Q.UserKeySetup) => post("/v1/keys/me", body, "UserKeyMaterial"),
      updatePassphrase: (body: Q.PassphraseRewrap): Promise<void> => put("/v1/keys/me/passphrase", body),
      updateRecovery: (body: Q.RecoveryRewrap): Promise<void> => put("/v1/keys/me/recovery", body),
    },

    workspaceKeys: {
      getMine: (workspaceId: string) => get(`${ws(workspaceId)}/keys/me`, "WorkspaceKeyList"),
      grant: (workspaceId: string, body: Q.KeyGrantsRequest): Promise<void> => post(`${ws(workspaceId)}/keys`, body),
    },

    workspaces: {
      list: () => get("/v1/workspaces", "WorkspaceList"),
      create: (body: Q.CreateWorkspaceRequest) => post("/v1/workspaces", body, "Workspace"),
      get: (workspaceId: string) => get(ws(workspaceId), "Workspace"),
      update: (workspaceId: string, body: Q.RenameWorkspaceRequest) => patch(ws(workspaceId), body, "Workspace"),
      delete: (workspaceId: string) => del(ws(workspaceId)),
      transferOwnership: (workspaceId: string, userId: string): Promise<void> =>
        post(`${ws(workspaceId)}/transfer-ownership`, { userId }),
    },

    members: {
      list: (workspaceId: string) => get(`${ws(workspaceId)}/members`, "MemberList"),
      updateRole: (workspaceId: string, userId: string, role: R.AssignableRole) =>
        patch(`${ws(workspaceId)}/members/${userId}`, { role }, "Member"),
      remove: (workspaceId: string, userId: string) => del(`${ws(workspaceId)}/members/${userId}`),
    },

    invites: {
      listForWorkspace: (workspaceId: string) => get(`${ws(workspaceId)}/invites`, "InviteList"),
      create: (workspaceId: string, body: Q.InviteRequest) => post(`${ws(workspaceId)}/invites`, body, "Invite"),
      revoke: (workspaceId: string, inviteId: string) => del(`${ws(workspaceId)}/invites/${inviteId}`),
      listMine: () => get("/v1/invites", "MyInviteList"),
      accept: (inviteId: string) => post(`/v1/invites/${inviteId}/accept`, undefined, "Workspace"),
      decline: (inviteId: string): Promise<void> => post(`/v1/invites/${inviteId}/decline`),
    },

    items: {
      changes: (workspaceId: string, since: number, limit = 500) =>
        get(`${ws(workspaceId)}/items`, "PullResponse", { since, limit }),
      batch: (workspaceId: string, ops: Q.ItemOp[]) => post(`${ws(workspaceId)}/items/batch`, { ops }, "PushResponse"),
    },

    favourites: {
      list: (workspaceId?: string) => get("/v1/favourites", "FavouriteList", { workspaceId }),
      add: (itemId: string): Promise<void> => put(`/v1/favourites/${itemId}`),
      remove: (itemId: string) => del(`/v1/favourites/${itemId}`),
    },
  };
}

export type ApiClient = ReturnType<typeof createApiClient>;
