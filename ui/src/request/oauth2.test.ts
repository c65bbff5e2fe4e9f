import { createHash } from "node:crypto";
import { afterEach, describe, expect, it } from "vitest";
import { runSignOutResets } from "../shared/signOutResets";
import { BASE_URL, USER_ID, WS, authSource, flowSettled, oauth2, recordingHost, resetOAuth2ForTests } from "./auth.testkit";
import {
  buildAuthorizationUrl,
  buildTokenRequest,
  oauth2ConfigFor,
  oauth2ConfigHash,
  OAuth2ConfigError,
  TOKEN_URL_NOT_PRIVATE,
  type TokenGrant,
} from "./oauth2Config";
import { handleOAuth2Callback, handleOAuth2DeepLink, resetOAuth2Flow, startOAuth2Flow, useOAuth2FlowStore } from "./oauth2Flow";
import { isTokenExpired, parseTokenResponse } from "./oauth2Token";
import { oauth2TokenActions, useOAuth2TokenStore } from "./oauth2TokenStore";
import type { HttpSendResult } from "../shared/http";
import { authForSend, authForSpec, resolveSendAuth } from "./sendAuth";
import { tokensRowName } from "./oauth2TokenStore";

afterEach(() => resetOAuth2ForTests());

const NOW = 1_750_000_000_000;
const base = oauth2({
  grantType: "client_credentials",
  authUrl: "https://id.example.com/authorize",
  accessTokenUrl: "https://id.example.com/token",
  clientId: "app",
  clientSecret: "s1",
  scope: "read",
});

describe("configuration hash", () => {
  it("is the first 32 hex characters of SHA-256 over the five fields as JSON", () => {
    const text = JSON.stringify(["client_credentials", "https://id.example.com/authorize", "https://id.example.com/token", "app", "read"]);
    expect(oauth2ConfigHash(base)).toBe(createHash("sha256").update(text).digest("hex").slice(0, 32));
  });

  it.each([
    ["a different client secret", { clientSecret: "other" }, true],
    ["blanks around the URLs, client id and scope", { authUrl: "  https://id.example.com/authorize ", clientId: " app", scope: "read " }, true],
    ["another callback URL, state, prefix and token name", { callbackUrl: "https://x/cb", state: "s", headerPrefix: "Token", tokenName: "n" }, true],
    ["a user name outside the password grant", { username: "ada" }, true],
    ["another scope", { scope: "read write" }, false],
    ["another grant type", { grantType: "password" as const }, false],
    ["another client id", { clientId: "app2" }, false],
  ])("with %s: shared %s", (_name, change, shared) => {
    expect(oauth2ConfigHash({ ...base, ...change }) === oauth2ConfigHash(base)).toBe(shared);
  });

  it("tells apart two users of the password grant", () => {
    const password = { ...base, grantType: "password" as const };
    expect(oauth2ConfigHash({ ...password, username: "ada" })).not.toBe(oauth2ConfigHash({ ...password, username: "grace" }));
  });

  it("is taken after variables are substituted", () => {
    const source = authSource([], { variables: [{ key: "scope", value: "read" }] });
    const withVariable = oauth2ConfigFor(source, "r", { ...base, scope: "{{scope}}", grantType: "client_credentials" });
    expect(oauth2ConfigHash(withVariable)).toBe(oauth2ConfigHash(base));
  });
});

describe("authorization URL", () => {
  it("replaces a state already in the URL and keeps the other parameters", () => {
    const url = new URL(
      buildAuthorizationUrl(
        { ...base, authUrl: " https://id.example.com/authorize?state=old&audience=api ", scope: " read " },
        { state: "new", codeChallenge: "ch", callbackUrl: "https://cb.example/back" },
      ),
    );
    expect([...url.searchParams]).toEqual([
      ["state", "new"],
      ["audience", "api"],
      ["response_type", "code"],
      ["client_id", "app"],
      ["redirect_uri", "https://cb.example/back"],
      ["scope", "read"],
      ["code_challenge", "ch"],
      ["code_challenge_method", "S256"],
    ]);
  });

  it.each([
    ["not a URL", { authUrl: "id.example.com/authorize" }, "Auth URL must be a full http(s) URL."],
    ["another scheme", { authUrl: "ftp://id.example.com/" }, "Auth URL must be a full http(s) URL."],
    ["no client id", { clientId: "  " }, "Client ID is required."],
  ])("refuses %s", (_name, change, message) => {
    const build = () => buildAuthorizationUrl({ ...base, ...change }, { state: "s", callbackUrl: "https://cb" });
    expect(build).toThrow(OAuth2ConfigError);
    expect(build).toThrow(message);
  });
});

describe("token request", () => {
  const options = { requestId: "rq", timeoutMs: 5000, verifySsl: true, callbackUrl: "https://cb.example/back" };
  const fields = (grant: TokenGrant, change = {}) => {
    const spec = buildTokenRequest({ ...base, ...change }, grant, options);
    return { spec, form: spec.body.kind === "urlencoded" ? spec.body.fields.map((f) => `${f.name}=${f.value}`) : [] };
  };

  it.each([
    ["code with verifier", { kind: "code", code: "c1", codeVerifier: "v" }, ["grant_type=authorization_code", "code=c1", "redirect_uri=https://cb.example/back", "code_verifier=v"]],
    ["client credentials", { kind: "client_credentials" }, ["grant_type=client_credentials", "scope=read"]],
    ["password", { kind: "password" }, ["grant_type=password", "username=ada", "password=pw", "scope=read"]],
    ["refresh", { kind: "refresh", refreshToken: "rt" }, ["grant_type=refresh_token", "refresh_token=rt"]],
  ] as [string, TokenGrant, string[]][])("lays out the %s grant", (_name, grant, expected) => {
    const { spec, form } = fields(grant, { username: "ada", password: "pw" });
    expect(form).toEqual(expected);
    expect(spec).toMatchObject({ method: "POST", requestId: "rq", timeoutMs: 5000, followRedirects: false, maxRedirects: 0 });
    expect(spec.headers.slice(0, 2)).toEqual([
      { name: "Accept", value: "application/json" },
      { name: "Content-Type", value: "application/x-www-form-urlencoded" },
    ]);
  });

  it.each([
    ["header with a secret", "header", "a b:c", ["Basic " + btoa("a+b%3Ac:s%2B%26%3D")], []],
    ["header with an empty secret", "header", "", [], ["client_id=app"]],
    ["body", "body", "a b:c", [], ["client_id=a b:c", "client_secret=s+&="]],
  ] as const)("client authentication by %s", (_name, clientAuthentication, clientId, authorization, bodyFields) => {
    const clientSecret = clientId === "" ? "" : "s+&=";
    const { spec, form } = fields({ kind: "client_credentials" }, { clientAuthentication, clientId: clientId || "app", clientSecret });
    expect(spec.headers.filter((h) => h.name === "Authorization").map((h) => h.value)).toEqual(authorization);
    expect(form.slice(2)).toEqual(bodyFields);
  });

  it.each([
    ["a secret over plain http to another host", "http://id.example.com/token", { kind: "client_credentials" }, "s", true],
    ["a refresh token over plain http", "http://10.0.0.2/token", { kind: "refresh", refreshToken: "r" }, "", true],
    ["a password over plain http", "http://id.example.com/token", { kind: "password" }, "", true],
    ["a PKCE code without a secret over plain http", "http://id.example.com/token", { kind: "code", code: "c" }, "", false],
    ["a secret over https", "https://id.example.com/token", { kind: "client_credentials" }, "s", false],
    ["a secret to 127.0.0.1", "http://127.0.0.1:9/token", { kind: "client_credentials" }, "s", false],
    ["a secret to localhost", "http://localhost:9/token", { kind: "client_credentials" }, "s", false],
    ["a secret to [::1]", "http://[::1]:9/token", { kind: "client_credentials" }, "s", false],
  ] as [string, string, TokenGrant, string, boolean][])("%s: refused %s", (_name, accessTokenUrl, grant, clientSecret, refused) => {
    const build = () => buildTokenRequest({ ...base, accessTokenUrl, clientSecret }, grant, options);
    if (refused) expect(build).toThrow(TOKEN_URL_NOT_PRIVATE);
    else expect(build).not.toThrow();
  });
});

describe("token answers", () => {
  const long = "y".repeat(700);
  it.each([
    ["a JSON answer", 200, "application/json", '{"access_token":"a","token_type":"mac","refresh_token":"r","expires_in":60,"scope":"s","id_token":"i"}',
      { ok: true, token: { accessToken: "a", tokenType: "mac", refreshToken: "r", expiresAt: NOW + 60_000, scope: "s", idToken: "i" } }],
    ["a form-encoded answer", 200, "text/plain", "access_token=a%20b&token_type=bearer", { ok: true, token: { accessToken: "a b", tokenType: "bearer" } }],
    ["JSON without its content type", 200, "", ' {"access_token":"a"} ', { ok: true, token: { accessToken: "a", tokenType: "Bearer" } }],
    ["numbers as texts, empty texts as absent", 200, "application/json", '{"access_token":12,"token_type":"","refresh_token":"","scope":7}',
      { ok: true, token: { accessToken: "12", tokenType: "Bearer", scope: "7" } }],
    ["expires_in as the text 3600", 200, "application/json", '{"access_token":"a","expires_in":"3600"}', { ok: true, token: { accessToken: "a", tokenType: "Bearer", expiresAt: NOW + 3_600_000 } }],
    ["expires_in 0", 200, "application/json", '{"access_token":"a","expires_in":0}', { ok: true, token: { accessToken: "a", tokenType: "Bearer" } }],
    ["expires_in negative", 200, "application/json", '{"access_token":"a","expires_in":-5}', { ok: true, token: { accessToken: "a", tokenType: "Bearer" } }],
    ["expires_in not a number", 200, "application/json", '{"access_token":"a","expires_in":"soon"}', { ok: true, token: { accessToken: "a", tokenType: "Bearer" } }],
    ["a 200 whose error is invalid_grant", 200, "application/json", '{"error":"invalid_grant","error_description":"Expired."}', { ok: false, error: "invalid_grant", description: "Expired." }],
    ["an error without description", 400, "application/x-www-form-urlencoded", "error=invalid_client", { ok: false, error: "invalid_client", description: "" }],
    ["a 400 in plain text", 400, "text/plain", `  ${long}  `, { ok: false, error: "http_400", description: long.slice(0, 500) }],
    ["an empty 302", 302, "", "", { ok: false, error: "http_302", description: "The token endpoint answered 302." }],
    ["a 500 with a JSON list", 500, "application/json", "[1]", { ok: false, error: "http_500", description: "[1]" }],
    ["a 200 without access_token", 200, "application/json", '{"token_type":"Bearer"}', { ok: false, error: "invalid_response", description: "The response has no access_token." }],
    ["a 200 that is neither JSON nor a form", 200, "text/html", "<html>", { ok: false, error: "invalid_response", description: "The response has no access_token." }],
    ["a 200 of broken JSON", 200, "application/json", '{"access_token":', { ok: false, error: "invalid_response", description: "The response has no access_token." }],
  ])("%s", (_name, status, contentType, body, expected) => {
    expect(parseTokenResponse(status, contentType, body, NOW)).toEqual(expected);
  });

  it("counts a token 20 s from its expiry as expired only with the 30 s skew", () => {
    const token = { expiresAt: NOW + 20_000 };
    expect(isTokenExpired(token, NOW)).toBe(true);
    expect(isTokenExpired(token, NOW, 0)).toBe(false);
    expect(isTokenExpired({}, NOW + 1e12)).toBe(false);
  });
});

describe("callback handling", () => {
  const code = oauth2({ ...base, grantType: "authorization_code", state: "st" });
  async function waiting() {
    const recorded = recordingHost();
    await startOAuth2Flow({ store: authSource([]), itemId: "r", userId: USER_ID, config: code });
    expect(useOAuth2FlowStore.getState().status).toBe("waiting");
    return { ...recorded, startedAt: useOAuth2FlowStore.getState().pending!.startedAt };
  }
  const flowError = () => useOAuth2FlowStore.getState().error;

  it.each([
    ["10 minutes and 1 ms late, state right", "?code=c&state=st", 600_001, { error: "expired", description: "The sign-in took too long. Start again." }],
    ["with the wrong state and a provider error", "?error=access_denied&state=other", 0,
      { error: "state_mismatch", description: "The response doesn’t belong to this request (state mismatch). Start again." }],
    ["without a state", "?code=c", 0, { error: "state_mismatch", description: "The response doesn’t belong to this request (state mismatch). Start again." }],
    ["with a provider error", "?error=access_denied&error_description=No%20thanks&state=st", 0, { error: "access_denied", description: "No thanks" }],
    ["with a provider error and no description", "?state=st&error=server_error", 0, { error: "server_error", description: "" }],
    ["with neither code nor error", "?state=st#code=x", 0, { error: "missing_code", description: "The provider returned no authorization code." }],
  ])("ends the flow %s", async (_name, query, late, expected) => {
    const { startedAt } = await waiting();
    expect(handleOAuth2Callback(`velloran://oauth2/callback${query}`, startedAt + late)).toBe(true);
    expect(useOAuth2FlowStore.getState()).toMatchObject({ status: "error", pending: null, error: expected });
  });

  it("ignores a callback while nothing waits, and after the flow was reset", async () => {
    expect(handleOAuth2Callback("?code=c&state=st")).toBe(false);
    await waiting();
    resetOAuth2Flow();
    expect(handleOAuth2Callback("?code=c&state=st")).toBe(false);
    expect(useOAuth2FlowStore.getState()).toMatchObject({ status: "idle", error: null, token: null });
  });

  it("takes every velloran://oauth2/callback link and no other", () => {
    expect(handleOAuth2DeepLink("velloran://oauth2/callback?code=c&state=s")).toBe(true);
    for (const link of ["velloran://auth/callback?code=c", "https://x/oauth2/callback", "velloran://open/a/b", "not a url"]) {
      expect(handleOAuth2DeepLink(link)).toBe(false);
    }
  });

  it("opens the authorization URL with a fresh state and the default callback when both are blank", async () => {
    const { opened } = recordingHost();
    await startOAuth2Flow({ store: authSource([]), itemId: "r", userId: USER_ID, config: { ...code, state: " ", grantType: "authorization_code_pkce" } });
    const url = new URL(opened[0]!);
    expect(url.searchParams.get("state")).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(url.searchParams.get("redirect_uri")).toBe(`${BASE_URL}/oauth2/callback`);
    const { verifier } = useOAuth2FlowStore.getState().pending!;
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(url.searchParams.get("code_challenge")).toBe(createHash("sha256").update(verifier!).digest("base64url"));
  });

  it.each([
    ["an invalid configuration", { clientId: "" }, null, "Client ID is required."],
    ["a browser that fails to open", {}, new Error("No browser"), "No browser"],
  ])("ends the start with invalid_config for %s", async (_name, change, browserError, description) => {
    const { host } = recordingHost();
    if (browserError) host.openBrowser = () => Promise.reject(browserError);
    await startOAuth2Flow({ store: authSource([]), itemId: "r", userId: USER_ID, config: { ...code, ...change } });
    expect(useOAuth2FlowStore.getState()).toMatchObject({ status: "error", pending: null, error: { error: "invalid_config", description } });
  });

  it("refuses a secret over plain http before anything is sent", async () => {
    const { sent } = recordingHost();
    await startOAuth2Flow({ store: authSource([]), itemId: "r", userId: USER_ID, config: { ...base, accessTokenUrl: "http://id.example.com/token" } });
    expect(sent).toEqual([]);
    expect(flowError()).toEqual({ error: "request_failed", description: TOKEN_URL_NOT_PRIVATE });
  });
});

describe("sign-out", () => {
  it("drops a flow that waits and a token request under way, so neither reaches the next user", async () => {
    let answer: (result: HttpSendResult) => void = () => undefined;
    recordingHost(() => new Promise((resolve) => (answer = resolve)));
    const started = startOAuth2Flow({ store: authSource([]), itemId: "r", userId: USER_ID, config: base });
    await Promise.resolve();
    expect(useOAuth2FlowStore.getState().status).toBe("exchanging");

    runSignOutResets("oauth2");
    const body = new TextEncoder().encode('{"access_token":"late"}');
    answer({ ok: true, response: { status: 200, statusText: "OK", httpVersion: "HTTP/1.1", headers: [{ name: "content-type", value: "application/json" }], body: [body], bodySize: 1, headersSize: 0, timings: { totalMs: 1 }, finalUrl: "" } });
    await started;
    await flowSettled();
    expect(useOAuth2FlowStore.getState()).toMatchObject({ status: "idle", token: null });
    expect(oauth2TokenActions.list(WS)).toEqual([]);
    expect(useOAuth2TokenStore.getState().workspaces).toEqual({});

    await startOAuth2Flow({ store: authSource([]), itemId: "r", userId: USER_ID, config: { ...base, grantType: "authorization_code", state: "s" } });
    runSignOutResets("oauth2");
    expect(handleOAuth2Callback("?code=c&state=s")).toBe(false);
  });
});

describe("the authorization of a send", () => {
  it("reads the workspace's stored tokens before a send when nothing has loaded them yet", async () => {
    const { rows } = recordingHost();
    const config = { ...base, addTokenTo: "query" as const };
    const stored = { id: "t", name: "T", accessToken: "stored-token", tokenType: "Bearer", createdAt: 1, configHash: oauth2ConfigHash(config) };
    rows.set(`${USER_ID}:${tokensRowName(WS)}`, JSON.stringify({ tokens: [stored], selected: {} }));
    const resolved = resolveSendAuth(authSource([]), "r", config);
    expect(authForSpec(resolved).oauth2Token).toBeUndefined();
    expect(await authForSend(resolved, USER_ID)).toEqual({ auth: config, oauth2Token: "stored-token" });
    expect(await authForSend(resolveSendAuth(authSource([]), "r", { type: "bearer", token: "b" }), null)).toEqual({ auth: { type: "bearer", token: "b" } });
  });
});
