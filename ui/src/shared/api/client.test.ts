import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { v7 as uuidv7 } from "uuid";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiError, isApiError } from "./apiError";
import { createApiClient, tokenExpiry } from "./client";
import { type DevService, b64, fakeEnvelope, memoryTokens, recordingFetch, startDevService, totpCode, uniqueEmail } from "./devService.testkit";
import { isMfaChallenge } from "./mfaChallenge";
import type { Session } from "./records";
import type { ItemOp } from "./requests";

let svc: DevService;
beforeAll(async () => {
  svc = await startDevService();
}, 30_000);
afterAll(() => svc?.stop());

const PASSWORD = "correct horse 1";

function client(options: { now?: () => number; tokens?: ReturnType<typeof memoryTokens>; timeoutMs?: number; deviceId?: string } = {}) {
  const tokens = options.tokens ?? memoryTokens();
  const recorder = recordingFetch();
  const ended: number[] = [];
  const deviceId = options.deviceId ?? uuidv7();
  const api = createApiClient({
    baseUrl: svc.url,
    fetch: recorder.fetch,
    tokenStore: tokens.store,
    deviceId: () => deviceId,
    onSessionEnded: () => ended.push(1),
    ...(options.now ? { now: options.now } : {}),
    ...(options.timeoutMs ? { timeoutMs: options.timeoutMs } : {}),
  });
  const device = { deviceId, name: "Test box", platform: "linux" as const, appVersion: "0.11.4" };
  return { api, tokens, recorder, ended, device };
}

/** A user made through the development hooks and signed in on a client of its own. */
async function signedIn(options: { now?: () => number; totp?: boolean } = {}) {
  const email = uniqueEmail("user");
  const seeded = await svc.dev("POST", "/dev/users", { email, password: PASSWORD, totp: options.totp ?? false });
  const c = client(options);
  const result = await c.api.auth.login({ email, password: PASSWORD, device: c.device });
  if (!isMfaChallenge(result)) await c.tokens.store.setTokens(result.tokens);
  return { ...c, email, seeded, result };
}

const lastCode = async (email: string): Promise<string> =>
  (await svc.dev("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`)).messages.at(-1).code;

async function rejection(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  if (!(error instanceof ApiError)) throw new Error(`expected an ApiError, got ${String(error)}`);
  return error;
}

describe("signing in", () => {
  it("signs up, confirms the mailed code and gets a working session", async () => {
    const c = client();
    const email = uniqueEmail("new");
    const sent = await c.api.auth.signup({ email, password: "abcdefg1", username: `n${Date.now() % 1e9}`, firstName: "Nia" });
    expect(sent).toEqual({ email, otpExpiresInSec: 600, resendAvailableInSec: 60 });
    const session: Session = await c.api.auth.verifySignup({ email, code: await lastCode(email), device: c.device, password: "abcdefg1" });
    expect(session.user).toMatchObject({ email, firstName: "Nia", status: "active", emailVerified: true, encryptionSetUp: false });
    await c.tokens.store.setTokens(session.tokens);
    expect((await c.api.me.get()).id).toBe(session.user.id);
  });

  it("answers a two-factor challenge with a code computed here", async () => {
    const u = await signedIn({ totp: true });
    expect(isMfaChallenge(u.result)).toBe(true);
    if (!isMfaChallenge(u.result)) return;
    expect(u.result.methods).toContain("totp");
    const wrong = await rejection(
      u.api.auth.mfaVerify({ method: "totp", mfaToken: u.result.mfaToken, code: totpCode(u.seeded.totpSecret, Date.now() - 300_000), device: u.device }),
    );
    expect(wrong.code).toBe("INVALID_CODE");
    const session = await u.api.auth.mfaVerify({ method: "totp", mfaToken: u.result.mfaToken, code: totpCode(u.seeded.totpSecret), device: u.device });
    expect(session.user.mfa.totpEnabled).toBe(true);
  });

  it("signs in through the browser page with PKCE", async () => {
    const c = client();
    const verifier = b64(32).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier)));
    const challenge = Buffer.from(digest).toString("base64url");
    const state = Buffer.from(b64(16), "base64").toString("base64url");
    const start = c.api.auth.oauthStartUrl("github", { client: "desktop", codeChallenge: challenge, state, redirectUri: "velloran://auth/callback" });
    expect(start).toBe(`${svc.url}/v1/auth/oauth/github/start?client=desktop&codeChallenge=${challenge}&state=${state}&redirectUri=velloran%3A%2F%2Fauth%2Fcallback`);
    expect((await fetch(start)).status).toBe(200);
    const form = new URLSearchParams({ client: "desktop", codeChallenge: challenge, state, redirectUri: "velloran://auth/callback" });
    const approved = await fetch(`${svc.url}/auth/login`, { method: "POST", body: form, redirect: "manual" });
    const code = new URL(approved.headers.get("location")!).searchParams.get("code")!;
    const session = await c.api.auth.token({ code, codeVerifier: verifier, device: c.device });
    expect(session.user.email).toBe("dev@velloran.localhost");
  });
});

describe("keeping the access token fresh", () => {
  it.each([
    [59, 1],
    [61, 0],
  ])("with %i seconds left refreshes %i time(s) before the call", async (secondsLeft, refreshes) => {
    let offset = 0;
    const u = await signedIn({ now: () => Date.now() + offset });
    const exp = tokenExpiry(u.tokens.state.access!)!;
    offset = exp * 1000 - secondsLeft * 1000 - Date.now();
    const before = u.tokens.state.refresh;
    await u.api.me.get();
    expect(u.recorder.count("POST", "/v1/auth/refresh")).toBe(refreshes);
    expect(u.tokens.state.refresh !== before).toBe(refreshes === 1);
  });

  it("shares one refresh between calls started together", async () => {
    const u = await signedIn({ now: () => Date.now() + 3600_000 });
    await Promise.all([u.api.me.get(), u.api.workspaces.list(), u.api.favourites.list()]);
    expect(u.recorder.count("POST", "/v1/auth/refresh")).toBe(1);
  });

  it("refreshes when no access token is held but a refresh token is", async () => {
    const u = await signedIn();
    u.tokens.state.access = null;
    await u.api.me.get();
    expect(u.recorder.count("POST", "/v1/auth/refresh")).toBe(1);
  });

  it("resends once after TOKEN_EXPIRED, and gives a second 401 to the caller", async () => {
    await svc.dev("POST", "/dev/limits", { accessTokenTtlSec: 1 });
    // The client's clock runs an hour behind, so only the service can tell that the token expired.
    const u = await signedIn({ now: () => Date.now() - 3600_000 });
    await svc.dev("POST", "/dev/limits", { accessTokenTtlSec: 900 });
    await new Promise((resolve) => setTimeout(resolve, 2100));
    expect((await u.api.me.get()).email).toBe(u.email);
    expect([u.recorder.count("POST", "/v1/auth/refresh"), u.recorder.count("GET", "/v1/me")]).toEqual([1, 2]);

    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/me", status: 401, code: "TOKEN_EXPIRED", times: 2 }] });
    const error = await rejection(u.api.me.get());
    expect([error.status, error.code]).toEqual([401, "TOKEN_EXPIRED"]);
    expect([u.recorder.count("POST", "/v1/auth/refresh"), u.recorder.count("GET", "/v1/me")]).toEqual([2, 4]);
  });

  it("gives a 401 with another code to the caller at once", async () => {
    const u = await signedIn();
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/me", status: 401, code: "UNAUTHORIZED" }] });
    expect((await rejection(u.api.me.get())).code).toBe("UNAUTHORIZED");
    expect(u.recorder.count("POST", "/v1/auth/refresh")).toBe(0);
  });

  it("ends the session when the service refuses the refresh", async () => {
    const u = await signedIn({ now: () => Date.now() + 3600_000 });
    await svc.dev("POST", "/dev/sessions/revoke", { email: u.email });
    const error = await rejection(u.api.me.get());
    expect([error.status, error.code]).toEqual([401, "INVALID_REFRESH_TOKEN"]);
    expect(u.tokens.state).toMatchObject({ access: null, refresh: null, cleared: 1 });
    expect(u.ended).toHaveLength(1);
  });

  it("fails with INVALID_REFRESH_TOKEN when a refresh is needed and none is held", async () => {
    const u = await signedIn({ now: () => Date.now() + 3600_000 });
    u.tokens.state.refresh = null;
    const error = await rejection(u.api.me.get());
    expect([error.status, error.code, error.message]).toEqual([401, "INVALID_REFRESH_TOKEN", "Not signed in"]);
    expect(u.ended).toHaveLength(1);
  });

  it.each([
    ["an unreachable service", { drop: true }, 0],
    ["a 503 answer", { status: 503, code: "UNAVAILABLE" }, 503],
    ["a 429 answer", { status: 429, code: "RATE_LIMITED" }, 429],
  ])("keeps the session after a refresh that meets %s", async (_name, fault, status) => {
    const u = await signedIn({ now: () => Date.now() + 3600_000 });
    const tokensBefore = { ...u.tokens.state };
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/refresh", ...fault }] });
    const error = await rejection(u.api.me.get());
    expect(error.status).toBe(status);
    expect(u.tokens.state).toEqual(tokensBefore);
    expect(u.ended).toHaveLength(0);
    // The next call refreshes normally.
    await u.api.me.get();
  });
});

describe("failures and headers", () => {
  it("turns a non-JSON 502 into UNKNOWN", async () => {
    const c = client();
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/username-available", status: 502, body: "<html>Bad gateway</html>" }] });
    const error = await rejection(c.api.auth.usernameAvailable("someone"));
    expect([error.status, error.code, error.message, error.details]).toEqual([502, "UNKNOWN", "Request failed with status 502", {}]);
  });

  it("passes the service's code, message and details through", async () => {
    const c = client();
    const error = await rejection(c.api.auth.login({ email: uniqueEmail("nobody"), password: "x", device: c.device }));
    expect([error.status, error.code, error.message]).toEqual([401, "INVALID_CREDENTIALS", "Incorrect email or password."]);
    expect(isApiError(error, "INVALID_CREDENTIALS")).toBe(true);
    expect(isApiError(error, "UNKNOWN")).toBe(false);
    expect(isApiError(new Error("x"))).toBe(false);
  });

  it("turns an unreachable service and a hung call into NETWORK_ERROR", async () => {
    const down = createApiClient({ baseUrl: "http://127.0.0.1:9", tokenStore: memoryTokens().store, deviceId: () => uuidv7() });
    const error = await rejection(down.auth.usernameAvailable("someone"));
    expect([error.status, error.code, error.message]).toEqual([0, "NETWORK_ERROR", "Can't reach Velloran servers."]);
    expect(error.cause).toBeDefined();

    const c = client({ timeoutMs: 300 });
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/username-available", delayMs: 2000 }] });
    const hung = await rejection(c.api.auth.usernameAvailable("someone"));
    expect([hung.status, hung.code]).toEqual([0, "NETWORK_ERROR"]);
    expect((await c.api.auth.usernameAvailable("someone")).available).toBe(true);
  });

  it.each([
    // Parts 150 ms apart for over a second, against a limit of 400 ms.
    ["a slow answer that keeps coming is read whole", [150, 150, 150, 150, 150, 150, 150, 150], true],
    ["an answer that stops coming part way fails", [150, 1_000], false],
  ])("%s", async (_name, gaps, succeeds) => {
    const answer = JSON.stringify({ username: "someone", available: true });
    const server = createServer((_req, res) => {
      res.writeHead(200, { "content-type": "application/json" });
      let sent = 0;
      const next = (i: number) => {
        if (i === gaps.length) return void res.end(answer.slice(sent));
        const part = answer.slice(sent, sent + 4);
        sent += part.length;
        res.write(part);
        setTimeout(() => next(i + 1), gaps[i]);
      };
      next(0);
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      const { port } = server.address() as AddressInfo;
      const slow = createApiClient({ baseUrl: `http://127.0.0.1:${port}`, tokenStore: memoryTokens().store, deviceId: () => uuidv7(), timeoutMs: 400 });
      const result = await slow.auth.usernameAvailable("someone").then(
        (value) => value,
        (error: unknown) => error,
      );
      if (succeeds) expect(result).toEqual({ username: "someone", available: true });
      else expect(result).toMatchObject({ status: 0, code: "NETWORK_ERROR" });
    } finally {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    }
  });

  it("gives a large request time to go out over a slow link before its answer is awaited", async () => {
    // The service takes the request in at 1 MB every 100 ms: 16 MB take over a second and a half,
    // against a limit of 400 ms for the answer to start.
    const server = createServer((req, res) => {
      req.pause();
      const drip = setInterval(() => {
        req.resume();
        setTimeout(() => req.pause(), 5);
      }, 100);
      req.on("end", () => {
        clearInterval(drip);
        res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ resendAvailableInSec: 0 }));
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      const { port } = server.address() as AddressInfo;
      const slow = createApiClient({ baseUrl: `http://127.0.0.1:${port}`, tokenStore: memoryTokens().store, deviceId: () => uuidv7(), timeoutMs: 400 });
      expect(await slow.auth.forgotPassword({ email: "x".repeat(16 * 1024 * 1024) })).toEqual({ resendAvailableInSec: 0 });
    } finally {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    }
  });

  it("never sends authorization on an open call, and JSON content type only with a body", async () => {
    const u = await signedIn();
    await u.api.auth.usernameAvailable("someone");
    await u.api.auth.resendOtp({ email: u.email, purpose: "signup" });
    await u.api.me.get();
    const [available, resend, me] = u.recorder.calls.slice(-3);
    expect(available!.headers).toEqual({});
    expect(resend!.headers).toEqual({ "content-type": "application/json" });
    expect(me!.headers).toEqual({ authorization: `Bearer ${u.tokens.state.access}` });
  });

  it("rejects an answer that doesn't fit its record with a validation error", async () => {
    const u = await signedIn();
    const liar = createApiClient({
      baseUrl: svc.url,
      tokenStore: u.tokens.store,
      deviceId: () => u.device.deviceId,
      fetch: async (input, init) => {
        const real = await fetch(input, init);
        const body = (await real.json()) as { id: string };
        return new Response(JSON.stringify({ ...body, id: body.id.toUpperCase() }), { status: 200 });
      },
    });
    const error = await liar.me.get().catch((e: unknown) => e);
    expect(error).not.toBeInstanceOf(ApiError);
    expect(String(error)).toMatch(/Invalid id/);
  });

  it("gives an answer as its record whether or not the service wrote it in the record's form", async () => {
    const u = await signedIn();
    const honest = await u.api.me.get();
    const rewritten = (reshape: (body: Record<string, unknown>) => Record<string, unknown>) =>
      createApiClient({
        baseUrl: svc.url,
        tokenStore: u.tokens.store,
        deviceId: () => u.device.deviceId,
        fetch: async (input, init) => {
          const real = await fetch(input, init);
          return new Response(JSON.stringify(reshape((await real.json()) as Record<string, unknown>)), { status: 200 });
        },
      }).me.get();
    for (const answer of [
      await rewritten((body) => body),
      await rewritten((body) => ({ ...body, extra: true })),
      await rewritten((body) => Object.fromEntries(Object.entries(body).reverse())),
    ]) {
      expect(answer).toEqual(honest);
      expect(Object.keys(answer)).toEqual(Object.keys(honest));
    }
  });
});

describe("workspaces and items", () => {
  async function workspace(u: Awaited<ReturnType<typeof signedIn>>) {
    return u.api.workspaces.create({ id: uuidv7(), name: fakeEnvelope(), keyGrant: { keyVersion: 1, sealedKey: b64(80) } });
  }
  const upsert = (id: string, type: "collection" | "request", parentId: string | null, baseVersion = 0): ItemOp => ({
    op: "upsert",
    id,
    type,
    parentId,
    sortKey: "a0",
    payload: fakeEnvelope(),
    baseVersion,
  });

  it("pushes, pulls and reports a conflict with the service's current item", async () => {
    const u = await signedIn();
    const ws = await workspace(u);
    expect(ws).toMatchObject({ role: "owner", memberStatus: "active", currentKeyVersion: 1, itemSeq: 0 });
    const [collection, request] = [uuidv7(), uuidv7()];
    const pushed = await u.api.items.batch(ws.id, [upsert(collection, "collection", null), upsert(request, "request", collection)]);
    expect(pushed.results.map((r) => r.status)).toEqual(["ok", "ok"]);
    expect(pushed.workspaceSeq).toBe(2);

    const other = client({ tokens: memoryTokens({ accessToken: u.tokens.state.access!, refreshToken: u.tokens.state.refresh! }) });
    const edited = await other.api.items.batch(ws.id, [upsert(request, "request", collection, 1)]);
    expect(edited.results[0]).toMatchObject({ status: "ok", item: { version: 2 } });
    const stale = await u.api.items.batch(ws.id, [upsert(request, "request", collection, 1)]);
    expect(stale.results[0]).toMatchObject({ status: "conflict", current: { id: request, version: 2, seq: 3 } });

    const page1 = await u.api.items.changes(ws.id, 0, 1);
    expect([page1.items.map((i) => i.id), page1.nextSince, page1.hasMore]).toEqual([[collection], 1, true]);
    const page2 = await u.api.items.changes(ws.id, page1.nextSince);
    expect([page2.items.map((i) => i.id), page2.nextSince, page2.hasMore, page2.workspaceSeq]).toEqual([[request], 3, false, 3]);
    expect(page2.items[0]!.collectionId).toBe(collection);
    expect(u.recorder.calls.at(-1)!.url.search).toBe("?since=1&limit=500");

    await u.api.favourites.add(request);
    expect((await u.api.favourites.list()).favourites.map((f) => f.itemId)).toEqual([request]);
    expect(u.recorder.calls.at(-1)!.url.search).toBe("");
    expect((await u.api.favourites.list(ws.id)).favourites).toHaveLength(1);
    await u.api.favourites.remove(request);
    expect((await u.api.favourites.list(ws.id)).favourites).toEqual([]);

    const deleted = await u.api.items.batch(ws.id, [{ op: "delete", id: collection, baseVersion: 1 }]);
    expect(deleted.results[0]).toMatchObject({ status: "ok", item: { deleted: true, payload: null } });
    const tombstones = await u.api.items.changes(ws.id, 3);
    expect(tombstones.items.map((i) => [i.id, i.deleted])).toEqual([
      [collection, true],
      [request, true],
    ]);
  });

  it("runs members, invitations, key grants and ownership through their operations", async () => {
    const owner = await signedIn();
    const guest = await signedIn();
    const ws = await workspace(owner);
    await owner.api.workspaces.update(ws.id, { name: fakeEnvelope() });
    const invite = await owner.api.invites.create(ws.id, { email: guest.email, role: "admin" });
    expect(invite).toMatchObject({ status: "pending", role: "admin", invitedBy: { email: owner.email } });
    expect((await owner.api.invites.listForWorkspace(ws.id)).invites).toHaveLength(1);
    const mine = await guest.api.invites.listMine();
    expect(mine.invites.map((i) => i.id)).toEqual([invite.id]);
    const joined = await guest.api.invites.accept(invite.id);
    expect(joined).toMatchObject({ id: ws.id, role: "admin", memberStatus: "pending_key" });
    expect((await guest.api.workspaceKeys.getMine(ws.id)).keys).toEqual([]);

    await owner.api.workspaceKeys.grant(ws.id, { grants: [{ userId: guest.seeded.user.id, keyVersion: 1, sealedKey: b64(80) }] });
    expect((await guest.api.workspaceKeys.getMine(ws.id)).keys).toHaveLength(1);
    const members = await owner.api.members.list(ws.id);
    expect(members.members.map((m) => [m.role, m.status])).toEqual([
      ["owner", "active"],
      ["admin", "active"],
    ]);
    expect((await owner.api.members.updateRole(ws.id, guest.seeded.user.id, "editor")).role).toBe("editor");
    const refused = await rejection(guest.api.workspaces.delete(ws.id));
    expect(refused.code).toBe("FORBIDDEN");
    await owner.api.members.updateRole(ws.id, guest.seeded.user.id, "admin");
    await owner.api.workspaces.transferOwnership(ws.id, guest.seeded.user.id);
    expect((await guest.api.workspaces.get(ws.id)).role).toBe("owner");
    await guest.api.members.remove(ws.id, owner.seeded.user.id);
    expect((await owner.api.workspaces.list()).workspaces).toEqual([]);

    const second = await owner.api.invites.create((await workspace(owner)).id, { email: guest.email, role: "viewer" });
    await guest.api.invites.decline(second.id);
    const third = await owner.api.invites.create(second.workspaceId, { email: guest.email, role: "viewer" });
    await owner.api.invites.revoke(second.workspaceId, third.id);
    expect((await guest.api.invites.listMine()).invites).toEqual([]);
    await guest.api.workspaces.delete(ws.id);
    expect((await guest.api.workspaces.list()).workspaces).toEqual([]);
  });

  it("sets up and rewraps the user's key material", async () => {
    const u = await signedIn();
    const wrapped = () => ({ nonce: b64(24), ciphertext: b64(48) });
    const kdf = { alg: "argon2id13" as const, salt: b64(16), opsLimit: 3, memLimit: 67_108_864 };
    expect((await rejection(u.api.keys.getMine())).code).toBe("NOT_FOUND");
    const setup = { publicKey: b64(32), kdf, privateKeyByPassphrase: wrapped(), privateKeyByRecovery: wrapped(), recoveryKeyCheck: b64(32) };
    expect(await u.api.keys.setUp(setup)).toEqual({ ...setup, keyVersion: 1 });
    const passphrase = { kdf: { ...kdf, salt: b64(16) }, privateKeyByPassphrase: wrapped() };
    await u.api.keys.updatePassphrase(passphrase);
    const recovery = { privateKeyByRecovery: wrapped(), recoveryKeyCheck: b64(32) };
    await u.api.keys.updateRecovery(recovery);
    expect(await u.api.keys.getMine()).toEqual({ ...setup, ...passphrase, ...recovery, keyVersion: 1 });
    expect((await u.api.me.get()).encryptionSetUp).toBe(true);
  });
});

describe("account operations", () => {
  it("updates the profile, two-factor, e-mail and password", async () => {
    const u = await signedIn();
    expect((await u.api.me.update({ firstName: "Rae", preferences: { theme: "dark" } })).preferences.theme).toBe("dark");
    const setup = await u.api.me.totpSetup();
    const { recoveryCodes } = await u.api.me.totpEnable(totpCode(setup.secret));
    expect(recoveryCodes).toHaveLength(10);
    const fresh = (await u.api.me.regenerateRecoveryCodes(recoveryCodes[0]!)).recoveryCodes;
    expect(fresh).toHaveLength(10);
    // The authenticator's current code was used up by turning two-factor on.
    expect((await rejection(u.api.me.totpDisable(totpCode(setup.secret)))).code).toBe("INVALID_CODE");
    await u.api.me.totpDisable(fresh[0]!.toUpperCase());
    expect((await u.api.me.get()).mfa.totpEnabled).toBe(false);

    const newEmail = uniqueEmail("moved");
    expect(await u.api.me.changeEmail({ newEmail, password: PASSWORD })).toMatchObject({ email: newEmail });
    expect((await u.api.me.verifyEmailChange(await lastCode(newEmail))).email).toBe(newEmail);

    await u.api.me.changePassword({ currentPassword: PASSWORD, newPassword: "another pass 2" });
    const again = client();
    const session = await again.api.auth.login({ email: newEmail, password: "another pass 2", device: again.device });
    expect(isMfaChallenge(session)).toBe(false);
  });

  it("resets a forgotten password with the mailed code", async () => {
    const u = await signedIn();
    const c = client();
    expect((await c.api.auth.forgotPassword({ email: u.email })).resendAvailableInSec).toBe(60);
    await c.api.auth.resetPassword({ email: u.email, code: await lastCode(u.email), newPassword: "fresh start 3" });
    await c.api.auth.login({ email: u.email, password: "fresh start 3", device: c.device });
    // Resetting ended the old session.
    expect((await rejection(u.api.me.get())).code).toBe("INVALID_REFRESH_TOKEN");
  });

  it("signs in with an e-mailed second factor", async () => {
    const u = await signedIn({ totp: true });
    if (!isMfaChallenge(u.result)) throw new Error("expected a challenge");
    expect((await u.api.auth.mfaEmailSend(u.result.mfaToken)).resendAvailableInSec).toBe(60);
    const session = await u.api.auth.mfaVerify({ method: "email", mfaToken: u.result.mfaToken, code: await lastCode(u.email), device: u.device });
    expect(session.user.email).toBe(u.email);
  });

  it("lists and ends sessions and devices", async () => {
    const u = await signedIn();
    const second = client();
    await second.tokens.store.setTokens(
      ((await second.api.auth.login({ email: u.email, password: PASSWORD, device: second.device })) as Session).tokens,
    );
    const third = client();
    await third.tokens.store.setTokens(((await third.api.auth.login({ email: u.email, password: PASSWORD, device: third.device })) as Session).tokens);
    const sessions = (await u.api.me.sessions.list()).sessions;
    expect(sessions.filter((s) => s.current)).toHaveLength(1);
    expect(sessions).toHaveLength(3);
    const secondSession = (await second.api.me.sessions.list()).sessions.find((s) => s.current)!;
    await u.api.me.sessions.revoke(secondSession.id);
    expect((await u.api.me.sessions.list()).sessions).toHaveLength(2);
    const devices = (await u.api.me.devices.list()).devices;
    expect(devices.map((d) => d.id).sort()).toEqual([u.device.deviceId, second.device.deviceId, third.device.deviceId].sort());
    await u.api.me.devices.revoke(third.device.deviceId);
    expect((await u.api.me.devices.list()).devices).toHaveLength(2);
    await u.api.me.sessions.revokeOthers();
    expect((await u.api.me.sessions.list()).sessions).toHaveLength(1);
    await u.api.auth.logout();
    expect((await rejection(u.api.me.get())).code).toBe("INVALID_REFRESH_TOKEN");
  });

  it("registers a passkey through a web hand-off and signs in with it", async () => {
    const u = await signedIn();
    const { code } = await u.api.auth.webHandoff();
    const web = await u.api.auth.webHandoffExchange(code);
    const browser = client({ tokens: memoryTokens({ accessToken: web.accessToken }) });
    const options = await browser.api.me.passkeys.registerOptions();
    const credential = { credentialId: b64(18), secret: b64(24) };
    const passkey = await browser.api.me.passkeys.registerVerify({ challengeId: options.challengeId, response: credential, name: " Laptop " });
    expect(passkey).toMatchObject({ name: "Laptop", lastUsedAt: null });
    expect((await u.api.me.passkeys.rename(passkey.id, "Work laptop")).name).toBe("Work laptop");

    const login = await u.api.auth.passkeyLoginOptions(u.email);
    const session = await u.api.auth.passkeyLoginVerify({ challengeId: login.challengeId, response: credential, device: u.device });
    expect(session.user.mfa.passkeyCount).toBe(1);
    // Signing in again on this device replaced its earlier session.
    await u.tokens.store.setTokens(session.tokens);
    expect((await u.api.me.passkeys.list()).passkeys[0]!.lastUsedAt).not.toBeNull();
    await u.api.me.passkeys.remove(passkey.id);
    expect((await u.api.me.passkeys.list()).passkeys).toEqual([]);

    const handback = await u.api.auth.appCode({ codeChallenge: "c".repeat(43), redirectUri: "velloran://auth/callback", state: "s".repeat(16) });
    expect(handback.redirectTo).toMatch(/^velloran:\/\/auth\/callback\?code=.+&state=s{16}$/);
    const anonymous = await u.api.auth.passkeyLoginOptions();
    expect(anonymous.challengeId).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("deletes an account with a mailed code", async () => {
    const u = await signedIn();
    await u.api.me.sendDeleteCode();
    await u.api.me.deleteAccount({ code: await lastCode(u.email) });
    const c = client();
    expect((await rejection(c.api.auth.login({ email: u.email, password: PASSWORD, device: c.device }))).code).toBe("INVALID_CREDENTIALS");
  });

  it("refreshes through the auth group without touching the holder", async () => {
    const u = await signedIn();
    const answer = await u.api.auth.refresh({ refreshToken: u.tokens.state.refresh!, deviceId: u.device.deviceId });
    expect(answer.tokens.refreshToken).not.toBe(u.tokens.state.refresh);
    const tokens = await u.api.refreshTokens().catch((e: unknown) => e);
    // The holder's refresh token was replaced by the call above, so the service refuses it.
    expect(isApiError(tokens, "INVALID_REFRESH_TOKEN")).toBe(true);
  });
});
