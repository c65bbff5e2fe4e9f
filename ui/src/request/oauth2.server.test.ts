// The OAuth 2.0 grants against a real authorization server on loopback (our test server in
// service/src/dev-oauth), every token request sent through the host's own transport.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { HttpSendResult } from "../shared/http";
import { parsePayload } from "../shared/records/payloadSchemas";
import { USER_ID, WS, authSource, flowSettled, oauth2, recordingHost, resetOAuth2ForTests, syncItem } from "./auth.testkit";
import { harnessNote, harnessSend, haveHarness } from "./hostHarness.testkit";
import type { OAuth2Config } from "../shared/records/authConfig";
import { oauth2ConfigHash } from "./oauth2Config";
import { handleOAuth2Callback, handleOAuth2DeepLink, requestOAuth2Token, startOAuth2Flow, useOAuth2FlowStore } from "./oauth2Flow";
import { oauth2TokenActions } from "./oauth2TokenStore";
import { CONFIDENTIAL, PUBLIC_CLIENT_ID, USER, startOAuthServer, type OAuthServer } from "./oauthServer.testkit";
import { buildRequestSpec } from "./requestSpec";
import { decodeResponseBody } from "./responseBody";
import { authForSend, resolveSendAuth } from "./sendAuth";
import { runSendPipeline } from "./sendPipeline";

let server: OAuthServer;
beforeAll(async () => {
  if (haveHarness) server = await startOAuthServer();
}, 30_000);
afterAll(() => server?.stop());
afterEach(() => resetOAuth2ForTests());

const flow = () => useOAuth2FlowStore.getState();
const lastTokenRequest = async () => (await server.seen()).filter((r) => r.method === "POST").at(-1)!;
const store = authSource([]);

function config(fields: Partial<OAuth2Config>): OAuth2Config {
  return oauth2({ authUrl: `${server.url}/authorize`, accessTokenUrl: `${server.url}/token`, callbackUrl: "velloran://oauth2/callback", ...fields });
}

describe.skipIf(!haveHarness)(`OAuth 2.0 against a loopback server, through the host${harnessNote}`, () => {
  it.each([
    ["the callback link", "link", "verifier kept", "done"],
    ["only its query, pasted", "pasted query", "verifier kept", "done"],
    ["a verifier that does not match the challenge", "link", "verifier changed", "error"],
  ])("authorization code with PKCE, answered by %s", async (_name, answer, verifier, status) => {
    const { opened } = recordingHost(harnessSend);
    await startOAuth2Flow({ store, itemId: "r", userId: USER_ID, config: config({ grantType: "authorization_code_pkce", clientId: PUBLIC_CLIENT_ID, scope: "read" }) });
    expect(flow().status).toBe("waiting");
    const link = await server.approve(opened[0]!);
    expect(link).toMatch(/^velloran:\/\/oauth2\/callback\?code=/);
    if (verifier === "verifier changed") {
      useOAuth2FlowStore.setState({ pending: { ...flow().pending!, verifier: "A".repeat(43) } });
    }
    const handled = answer === "link" ? handleOAuth2DeepLink(link) : handleOAuth2Callback(link.slice(link.indexOf("?") + 1));
    expect(handled).toBe(true);
    await flowSettled();
    expect(flow().status).toBe(status);
    const sent = await lastTokenRequest();
    expect(sent.form).toMatchObject({ grant_type: "authorization_code", redirect_uri: "velloran://oauth2/callback", client_id: PUBLIC_CLIENT_ID });
    expect(sent.form.code_verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    if (status === "error") {
      expect(flow().error).toEqual({ error: "invalid_grant", description: "PKCE verification failed." });
      return;
    }
    const token = flow().token!;
    expect(token).toMatchObject({ tokenType: "Bearer", scope: "read", configHash: oauth2ConfigHash(config({ grantType: "authorization_code_pkce", clientId: PUBLIC_CLIENT_ID, scope: "read" })) });
    expect(token.refreshToken).toBeTruthy();
    expect(oauth2TokenActions.tokenFor(WS, token.configHash)?.id).toBe(token.id);
  });

  it("authorization code without PKCE for a confidential client", async () => {
    const { opened } = recordingHost(harnessSend);
    await startOAuth2Flow({ store, itemId: "r", userId: USER_ID, config: config({ grantType: "authorization_code", ...CONFIDENTIAL, tokenName: " Mine " }) });
    expect(new URL(opened[0]!).searchParams.has("code_challenge")).toBe(false);
    handleOAuth2DeepLink(await server.approve(opened[0]!));
    await flowSettled();
    expect(flow()).toMatchObject({ status: "done", token: { name: "Mine" } });
    expect((await lastTokenRequest()).form.code_verifier).toBeUndefined();
  });

  it.each([
    ["a Basic header", "header" as const, true],
    ["the body", "body" as const, false],
  ])("client credentials with the client authenticated by %s", async (_name, clientAuthentication, inHeader) => {
    const { logged } = recordingHost(harnessSend);
    await startOAuth2Flow({ store, itemId: "r", userId: USER_ID, config: config({ grantType: "client_credentials", ...CONFIDENTIAL, clientAuthentication, scope: "jobs" }) });
    expect(flow()).toMatchObject({ status: "done", token: { scope: "jobs" } });
    expect(flow().token!.refreshToken).toBeUndefined();
    const sent = await lastTokenRequest();
    expect(sent.headers.authorization?.startsWith("Basic ") ?? false).toBe(inHeader);
    expect("client_secret" in sent.form).toBe(!inHeader);
    expect(logged).toEqual([expect.objectContaining({ kind: "request", method: "POST", status: 200, source: "OAuth 2.0" })]);
    expect(JSON.stringify(logged)).not.toContain(CONFIDENTIAL.clientSecret);
  });

  it("password grant, and a token request that fails at the transport", async () => {
    recordingHost(harnessSend);
    await startOAuth2Flow({ store, itemId: "r", userId: USER_ID, config: config({ grantType: "password", ...CONFIDENTIAL, ...USER }) });
    expect(flow().status).toBe("done");
    await startOAuth2Flow({ store, itemId: "r", userId: USER_ID, config: config({ grantType: "password", ...CONFIDENTIAL, username: USER.username, password: "wrong" }) });
    expect(flow().error).toEqual({ error: "invalid_grant", description: "Wrong user name or password." });
    await startOAuth2Flow({ store, itemId: "r", userId: USER_ID, config: config({ grantType: "password", ...CONFIDENTIAL, ...USER, accessTokenUrl: "http://127.0.0.1:1/token" }) });
    expect(flow().error?.error).toBe("connect");
  });

  it.each([
    ["form-encoded", "/odd/form", { ok: true, token: expect.objectContaining({ tokenType: "bearer", scope: "read write" }) }],
    ["a text error", "/odd/text-error", { ok: false, error: "http_400", description: `Bad request: ${"x".repeat(487)}` }],
    ["200 with an error", "/odd/error-200", { ok: false, error: "invalid_grant", description: "The grant has expired." }],
    ["a redirect, not followed", "/odd/redirect", { ok: false, error: "http_302", description: "The token endpoint answered 302." }],
    ["expires_in as text", "/odd/expires-text", { ok: true, token: expect.objectContaining({ expiresAt: expect.any(Number) }) }],
    ["no access token", "/odd/no-token", { ok: false, error: "invalid_response", description: "The response has no access_token." }],
  ])("an endpoint answering %s", async (_name, path, expected) => {
    recordingHost(harnessSend);
    const before = (await server.seen()).length;
    const started = Date.now();
    const result = await requestOAuth2Token(config({ ...CONFIDENTIAL, accessTokenUrl: server.url + path }), { kind: "client_credentials" });
    expect(result).toEqual(expected);
    if (result.ok && result.token.expiresAt) expect(result.token.expiresAt - started).toBeGreaterThanOrEqual(3_599_000);
    expect((await server.seen()).slice(before).map((r) => r.path)).toEqual([path]);
  });
});

describe.skipIf(!haveHarness)(`refresh before a send${harnessNote}`, () => {
  const REQUEST = "0190a000-0000-7000-8000-0000000000cc";
  const FOLDER = "0190a000-0000-7000-8000-0000000000cd";

  /** A request that inherits a password-grant OAuth 2.0 authorization whose tokens live 20 s. */
  async function requestWithShortToken() {
    const auth = config({ grantType: "password", ...CONFIDENTIAL, ...USER, accessTokenUrl: `${server.url}/token?expires_in=20`, tokenName: "Short" });
    const source = authSource([
      syncItem(FOLDER, "collection", null, { name: "API", auth }),
      syncItem(REQUEST, "request", FOLDER, { name: "Me", url: `${server.url}/resource` }),
    ]);
    await startOAuth2Flow({ store: source, itemId: REQUEST, userId: USER_ID, config: auth });
    expect(flow().token!.expiresAt! - Date.now()).toBeLessThanOrEqual(20_000);
    return { source, token: flow().token! };
  }

  async function send(source: ReturnType<typeof authSource>) {
    const request = parsePayload("request", { url: `${server.url}/resource` });
    const auth = await authForSend(resolveSendAuth(source, REQUEST, request.auth), USER_ID);
    const result = await runSendPipeline({
      request,
      requestId: REQUEST,
      scripts: { pre: [], post: [] },
      variables: { environment: [], collection: [], globals: [] },
      runner: { run: () => Promise.reject(new Error("No scripts to run")) },
      sandboxSend: () => Promise.reject(new Error("unused")),
      buildSpec: (payload, variables) => buildRequestSpec(payload, { requestId: "send", appVersion: "0.0.0", variables, ...auth }),
      send: harnessSend,
    });
    const sent = result.outcome.kind === "sent" ? result.outcome : undefined;
    const response = (sent?.result as Extract<HttpSendResult, { ok: true }>).response;
    const body = decodeResponseBody(response.body, response.headers);
    return { status: response.status, body: body.kind === "text" ? body.text : "", authorization: sent!.spec.headers.find((h) => h.name === "Authorization")?.value };
  }

  it("refreshes a token with 20 s left and sends with the new one", async () => {
    const { logged } = recordingHost(harnessSend);
    const { source, token } = await requestWithShortToken();
    const answer = await send(source);
    const refreshed = oauth2TokenActions.list(WS)[0]!;
    expect(refreshed).toMatchObject({ id: token.id, name: "Short", createdAt: token.createdAt, configHash: token.configHash });
    expect(refreshed.accessToken).not.toBe(token.accessToken);
    expect(refreshed.refreshToken).not.toBe(token.refreshToken);
    expect(answer).toMatchObject({ status: 200, authorization: `Bearer ${refreshed.accessToken}` });
    expect(JSON.parse(answer.body)).toMatchObject({ user: "ada" });
    expect((await lastTokenRequest()).form.grant_type).toBe("refresh_token");
    expect(logged.filter((e) => e.kind === "error")).toEqual([]);
  });

  it("logs a failed refresh and sends with the old token", async () => {
    const { logged } = recordingHost(harnessSend);
    const { source, token } = await requestWithShortToken();
    await fetch(`${server.url}/revoke`, { method: "POST", body: new URLSearchParams({ token: token.refreshToken! }) });
    const answer = await send(source);
    expect(answer).toMatchObject({ status: 200, authorization: `Bearer ${token.accessToken}` });
    expect(oauth2TokenActions.list(WS)[0]).toEqual(token);
    expect(logged.filter((e) => e.kind === "error")).toEqual([
      expect.objectContaining({ text: "Couldn’t refresh the OAuth 2.0 token “Short”: The refresh token is not valid.", source: "OAuth 2.0" }),
    ]);
  });
});
