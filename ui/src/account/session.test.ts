// @vitest-environment jsdom
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../shared/api/apiError";
import { type DevService, recordingFetch, startDevService, totpCode, uniqueEmail } from "../shared/api/devService.testkit";
import type { User } from "../shared/api/records";
import { toBase64 } from "../crypto/bytes";
import { privateKeyName } from "../crypto/encryptionState";
import { loadCrypto } from "../crypto/sodium";
import { freshAccount, sessionUser } from "./account.testkit";
import { memoryUserValues } from "../sync/userValues.testkit";
import { LAST_USER_KEY } from "./offlineCache";
import { DEVICE_ID_KEY, REFRESH_TOKEN_KEY, deviceName, type SessionParts } from "./services";
import { bootSession, onSessionEnded, resumeOnline, signIn, signOut, verifyMfa, verifySignup } from "./session";
import { rememberedPassword, useMfaChallengeStore, useSessionStore } from "./sessionStore";

let svc: DevService;
beforeAll(async () => {
  svc = await startDevService();
}, 30_000);
afterAll(() => svc?.stop());
beforeEach(() => localStorage.clear());

const PASSWORD = "correct horse 1";
const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** Records the order in which the session reaches the other parts. */
function recordingParts(overrides: Partial<SessionParts> = {}) {
  const calls: string[] = [];
  const record = (name: string) => () => void calls.push(name);
  const parts: Partial<SessionParts> = {
    wipeKeys: (userId) => void calls.push(`wipeKeys:${userId}`),
    lockEncryption: record("lockEncryption"),
    clearQueryCache: record("clearQueryCache"),
    disposeAllWorkspaceStores: record("disposeAllWorkspaceStores"),
    closeLocalStore: record("closeLocalStore"),
    resetTabs: record("resetTabs"),
    resetOAuth2Tokens: record("resetOAuth2Tokens"),
    resetResponses: record("resetResponses"),
    ...overrides,
  };
  return { calls, parts };
}
const RELEASE = ["disposeAllWorkspaceStores", "closeLocalStore", "resetTabs", "resetOAuth2Tokens", "resetResponses"];

async function seeded(totp = false) {
  const email = uniqueEmail("s");
  const user = await svc.dev("POST", "/dev/users", { email, password: PASSWORD, totp });
  return { email, totpSecret: user.totpSecret as string };
}

/** A device where the user signed in once: its credentials and offline rows, ready for a restart. */
async function deviceWithSession(parts: Partial<SessionParts> = {}) {
  const { email } = await seeded();
  const values = memoryUserValues();
  const first = freshAccount(svc.url, { openUserValues: values.open, ...parts });
  await signIn(email, PASSWORD);
  return { email, values, credentials: first.host.credentials, user: useSessionStore.getState().user! };
}

const session = () => useSessionStore.getState();

describe("boot", () => {
  it("without a refresh token ends signed out without asking the service, and makes the device id", async () => {
    const recorder = recordingFetch();
    const { host } = freshAccount(svc.url, {}, { fetch: recorder.fetch });
    await bootSession();
    expect(session()).toMatchObject({ status: "signedOut", bootError: null });
    expect(recorder.calls).toHaveLength(0);
    expect(host.credentials.get(DEVICE_ID_KEY)).toMatch(UUID_V7);
  });

  it("signs the user in again after a restart from the stored refresh token alone", async () => {
    const device = await deviceWithSession();
    const deviceId = device.credentials.get(DEVICE_ID_KEY);
    const usedToken = device.credentials.get(REFRESH_TOKEN_KEY);
    freshAccount(svc.url, { openUserValues: device.values.open }, { credentials: device.credentials });
    await bootSession();
    // The service rotates the refresh token; the new one is stored while the session goes on.
    await vi.waitFor(() => expect(device.credentials.get(REFRESH_TOKEN_KEY)).not.toBe(usedToken));
    expect(session()).toMatchObject({ status: "signedIn", encryption: "needsSetup", offline: false, sessionEnded: false });
    expect(session().user?.email).toBe(device.email);
    expect(session().accessToken).toBeTruthy();
    expect(device.credentials.get(DEVICE_ID_KEY)).toBe(deviceId);
    expect(device.credentials.get(REFRESH_TOKEN_KEY)).toBeTruthy();
  });

  it.each([
    ["the refresh is refused", { path: "/v1/auth/refresh", status: 401, code: "INVALID_REFRESH_TOKEN" }, "signedOut", null, false, true],
    ["the user fetch is refused", { path: "/v1/me", status: 403, code: "FORBIDDEN" }, "signedOut", null, false, false],
    ["the service is unreachable", { path: "/v1/auth/refresh", drop: true }, "booting", "network", true, false],
    ["the service answers 503", { path: "/v1/auth/refresh", status: 503, code: "UNAVAILABLE" }, "booting", "network", true, false],
    ["the service answers 429", { path: "/v1/auth/refresh", status: 429, code: "RATE_LIMITED" }, "booting", "network", true, false],
    ["the user fetch answers 500", { path: "/v1/me", status: 500, code: "INTERNAL" }, "booting", "network", true, false],
  ])("when %s (%j): %s, bootError %s, refresh token kept %s, sessionEnded %s", async (_name, fault, status, bootError, kept, ended) => {
    const device = await deviceWithSession();
    freshAccount(svc.url, {}, { credentials: device.credentials });
    await svc.dev("POST", "/dev/faults", { faults: [fault] });
    await bootSession();
    expect(session()).toMatchObject({ status, bootError, sessionEnded: ended });
    expect(device.credentials.has(REFRESH_TOKEN_KEY)).toBe(kept);
  });

  it("resumes offline when the cached user's key is unlocked here, and not without the cached user", async () => {
    const unlocked: Partial<SessionParts> = { encryptionStatus: async () => "unlocked" };
    const device = await deviceWithSession(unlocked);
    freshAccount(svc.url, { openUserValues: device.values.open, ...unlocked }, { credentials: device.credentials });
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/refresh", drop: true }] });
    await bootSession();
    expect(session()).toMatchObject({ status: "signedIn", offline: true, encryption: "unlocked", bootError: null });
    expect(session().user?.id).toBe(device.user.id);

    localStorage.removeItem(LAST_USER_KEY);
    freshAccount(svc.url, { openUserValues: device.values.open, ...unlocked }, { credentials: device.credentials });
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/refresh", drop: true }] });
    await bootSession();
    expect(session()).toMatchObject({ status: "booting", bootError: "network" });
  });

  it("a second start joins a running one, and the library loads while the service is asked", async () => {
    const device = await deviceWithSession();
    const recorder = recordingFetch();
    let loads = 0;
    let loadsAtRefresh: number | null = null;
    const watched: typeof fetch = (input, init) => {
      if (new URL(String(input)).pathname === "/v1/auth/refresh") loadsAtRefresh ??= loads;
      return recorder.fetch(input, init);
    };
    const loadCrypto = async () => void (loads += 1);
    freshAccount(svc.url, { openUserValues: device.values.open }, { credentials: device.credentials, fetch: watched, loadCrypto });
    await Promise.all([bootSession(), bootSession()]);
    expect(session()).toMatchObject({ status: "signedIn", sessionEnded: false });
    expect(recorder.count("POST", "/v1/auth/refresh")).toBe(1);
    expect(recorder.count("GET", "/v1/me")).toBe(1);
    expect(loadsAtRefresh).toBe(1);
    expect(loads).toBe(1);
  });

  it("does not resume offline when the key is only locked", async () => {
    const device = await deviceWithSession({ encryptionStatus: async () => "locked" });
    freshAccount(svc.url, { openUserValues: device.values.open, encryptionStatus: async () => "locked" }, { credentials: device.credentials });
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/refresh", drop: true }] });
    await bootSession();
    expect(session()).toMatchObject({ status: "booting", bootError: "network" });
  });
});

describe("a restart from this device's copies", () => {
  beforeAll(() => loadCrypto());

  /** A device whose user set up encryption here: the stored key and the key record's copy are there. */
  async function keyedDevice(parts: Partial<SessionParts> = {}) {
    const { host, values } = await sessionUser(svc, "copies");
    const user = session().user!;
    const restart = () => freshAccount(svc.url, { openUserValues: values.open, ...parts }, { credentials: host.credentials });
    return { user, credentials: host.credentials, restart };
  }

  const SLOW_REFRESH = { path: "/v1/auth/refresh", delayMs: 1500 };

  it("shows the last user unlocked before the refresh answers, then goes on with the service's answer and the same key", async () => {
    const device = await keyedDevice();
    const { services } = device.restart();
    await svc.dev("POST", "/dev/faults", { faults: [SLOW_REFRESH] });
    const started = bootSession();
    await vi.waitFor(() => expect(session()).toMatchObject({ status: "signedIn", encryption: "unlocked", accessToken: null, offline: false }));
    expect(session().user?.id).toBe(device.user.id);
    const held = services.keys.unlockedPrivateKey();
    const copy = new Uint8Array(held);
    await started;
    expect(session()).toMatchObject({ status: "signedIn", encryption: "unlocked", offline: false, sessionEnded: false });
    expect(session().accessToken).toBeTruthy();
    // A key operation that began with the copy's key finds it whole.
    expect(services.keys.unlockedPrivateKey()).toBe(held);
    expect(held).toEqual(copy);
  });

  it.each([
    ["the session was revoked", true, [SLOW_REFRESH], { status: "signedOut", user: null, encryption: null, sessionEnded: true }, true],
    ["the user fetch is refused", false, [SLOW_REFRESH, { path: "/v1/me", status: 403, code: "FORBIDDEN" }], { status: "signedOut", user: null }, true],
    ["the service is unreachable", false, [{ ...SLOW_REFRESH, drop: true }], { status: "signedIn", encryption: "unlocked", offline: true }, false],
  ] as const)("when %s (revoked %s, faults %j), ends as %j; what was shown is let go: %s", async (_name, revoked, faults, end, released) => {
    const { calls, parts } = recordingParts();
    const device = await keyedDevice(parts);
    device.restart();
    if (revoked) await svc.dev("POST", "/dev/sessions/revoke", { email: device.user.email });
    await svc.dev("POST", "/dev/faults", { faults });
    const started = bootSession();
    await vi.waitFor(() => expect(session()).toMatchObject({ status: "signedIn", encryption: "unlocked" }));
    calls.length = 0;
    await started;
    expect(session()).toMatchObject(end);
    if (released) expect(calls).toEqual(expect.arrayContaining(["lockEncryption", "clearQueryCache", ...RELEASE]));
    else expect(calls).toEqual([]);
  });

  it("shows nothing before the service answers when the stored key does not open the key record's copy", async () => {
    const device = await keyedDevice();
    const key = privateKeyName(device.user.id);
    device.credentials.set(key, toBase64(new Uint8Array(32)));
    device.restart();
    await svc.dev("POST", "/dev/faults", { faults: [SLOW_REFRESH] });
    const started = bootSession();
    await new Promise((waited) => setTimeout(waited, 700));
    expect(session().status).toBe("booting");
    await started;
    expect(session()).toMatchObject({ status: "signedIn", encryption: "locked" });
  });
});

describe("the cryptographic library", () => {
  it("is waited for by the encryption status and the user's rows, and loaded once for both", async () => {
    const values = memoryUserValues();
    const reached: string[] = [];
    let ready!: () => void;
    let loads = 0;
    const loadCrypto = () => {
      loads += 1;
      return new Promise<void>((done) => (ready = done));
    };
    const { services } = freshAccount(
      svc.url,
      {
        encryptionStatus: async () => {
          reached.push("status");
          return "needsSetup";
        },
        openUserValues: async (userId) => {
          reached.push("rows");
          return values.open(userId);
        },
      },
      { loadCrypto },
    );
    const user = { id: "0190a000-0000-7000-8000-0000000000aa", encryptionSetUp: true } as User;
    const status = services.parts.encryptionStatus(user, services);
    const rows = services.parts.openUserValues(user.id);
    await new Promise((settled) => setTimeout(settled, 20));
    expect(reached).toEqual([]);
    ready();
    await expect(status).resolves.toBe("needsSetup");
    await rows;
    expect(reached.sort()).toEqual(["rows", "status"]);
    expect(loads).toBe(1);
  });
});

describe("online resume", () => {
  it("changes nothing while the service is unreachable, then comes online", async () => {
    const device = await deviceWithSession();
    freshAccount(svc.url, { openUserValues: device.values.open }, { credentials: device.credentials });
    useSessionStore.setState({ status: "signedIn", user: device.user, encryption: "unlocked", offline: true });
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/refresh", drop: true }] });
    await resumeOnline();
    expect(session()).toMatchObject({ status: "signedIn", offline: true });
    await resumeOnline();
    expect(session()).toMatchObject({ status: "signedIn", offline: false });
  });

  it("ends the session when the refresh is refused, and lets go of what the user had open", async () => {
    const device = await deviceWithSession();
    const { calls, parts } = recordingParts();
    freshAccount(svc.url, parts, { credentials: device.credentials });
    useSessionStore.setState({ status: "signedIn", user: device.user, encryption: "unlocked", offline: true });
    await svc.dev("POST", "/dev/sessions/revoke", { email: device.email });
    await resumeOnline();
    expect(session()).toMatchObject({ status: "signedOut", user: null, offline: false, sessionEnded: true, encryption: null });
    expect(device.credentials.has(REFRESH_TOKEN_KEY)).toBe(false);
    expect(calls).not.toContain(`wipeKeys:${device.user.id}`);
    expect(calls).toEqual(expect.arrayContaining(["lockEncryption", "clearQueryCache", ...RELEASE]));
  });
});

describe("signing in", () => {
  it("answers a two-factor challenge; a wrong code keeps the challenge for another try", async () => {
    const { email, totpSecret } = await seeded(true);
    freshAccount(svc.url);
    await expect(verifyMfa("totp", "123456")).rejects.toThrow("No sign-in waiting for a code");
    const challenge = await signIn(email, PASSWORD);
    expect(challenge?.methods).toContain("totp");
    expect(useMfaChallengeStore.getState().challenge?.email).toBe(email);
    expect(rememberedPassword.get()).toBe(PASSWORD);
    await expect(verifyMfa("totp", totpCode(totpSecret, Date.now() - 300_000))).rejects.toBeInstanceOf(ApiError);
    expect(useMfaChallengeStore.getState().challenge).not.toBeNull();
    await verifyMfa("totp", totpCode(totpSecret));
    expect(useMfaChallengeStore.getState().challenge).toBeNull();
    expect(session()).toMatchObject({ status: "signedIn", sessionEnded: false });
  });

  it("passes a refused login on and remembers no password", async () => {
    const { email } = await seeded();
    freshAccount(svc.url);
    await expect(signIn(email, "wrong password 1")).rejects.toMatchObject({ code: "INVALID_CREDENTIALS" });
    expect(rememberedPassword.get()).toBeNull();
    expect(session().status).toBe("booting");
  });

  it("confirms a sign-up with the mailed code and the remembered password", async () => {
    const { services, host } = freshAccount(svc.url);
    const email = uniqueEmail("new");
    await services.api.auth.signup({ email, password: PASSWORD, username: `u${Date.now() % 1e9}`, firstName: "Ann" });
    rememberedPassword.remember(PASSWORD);
    const code = (await svc.dev("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`)).messages.at(-1).code;
    await verifySignup(email, code);
    expect(session()).toMatchObject({ status: "signedIn", encryption: "needsSetup" });
    expect(session().user?.email).toBe(email);
    expect(host.credentials.get(REFRESH_TOKEN_KEY)).toBeTruthy();
  });
});

describe("signing out and session end", () => {
  it.each([
    ["online", false],
    ["offline", true],
  ])("signs out %s: tokens, keys and memory go, the device id stays", async (_name, offline) => {
    const device = await deviceWithSession();
    const { calls, parts } = recordingParts({ openUserValues: device.values.open });
    freshAccount(svc.url, parts, { credentials: device.credentials });
    await bootSession();
    calls.length = 0;
    rememberedPassword.remember(PASSWORD);
    if (offline) await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/logout", drop: true }] });
    await signOut();
    expect(session()).toMatchObject({ status: "signedOut", user: null, encryption: null, accessToken: null, offline: false });
    expect(device.credentials.has(REFRESH_TOKEN_KEY)).toBe(false);
    expect(device.credentials.get(DEVICE_ID_KEY)).toMatch(UUID_V7);
    expect(localStorage.getItem(LAST_USER_KEY)).toBeNull();
    expect(rememberedPassword.get()).toBeNull();
    expect(calls).toEqual([`wipeKeys:${device.user.id}`, "clearQueryCache", ...RELEASE]);
    // The cached rows stay for the next sign-in on this device.
    expect(device.values.rows.has(`${device.user.id}:me`)).toBe(true);
  });

  it("ends the session on the device without waiting for the service, which is told after", async () => {
    const device = await deviceWithSession();
    freshAccount(svc.url, recordingParts({ openUserValues: device.values.open }).parts, { credentials: device.credentials });
    await bootSession();
    const access = session().accessToken!;
    const me = () => fetch(`${svc.url}/v1/me`, { headers: { authorization: `Bearer ${access}` } }).then((r) => r.status);
    // The service takes its time to hear of it.
    await svc.dev("POST", "/dev/faults", { faults: [{ path: "/v1/auth/logout", delayMs: 1500 }] });
    await signOut();
    expect(session()).toMatchObject({ status: "signedOut", user: null, accessToken: null });
    expect(device.credentials.has(REFRESH_TOKEN_KEY)).toBe(false);
    expect(await me()).toBe(200);
    await vi.waitFor(async () => expect(await me()).toBe(401), { timeout: 10_000, interval: 200 });
  });

  it("a session the service ended locks the keys without wiping them and lets go of what was open", async () => {
    const { calls, parts } = recordingParts();
    freshAccount(svc.url, parts);
    useSessionStore.setState({ status: "signedIn", user: { id: "x" } as User, encryption: "unlocked", accessToken: "t" });
    onSessionEnded();
    expect(session()).toMatchObject({ status: "signedOut", user: null, encryption: null, accessToken: null, sessionEnded: true });
    expect(calls).toEqual(["lockEncryption", "clearQueryCache", ...RELEASE]);
  });
});

describe("device name", () => {
  it.each([
    ["a".repeat(81), "a".repeat(80)],
    ["😀".repeat(41), `${"😀".repeat(40)}`],
    ["", "Desktop"],
    ["Work laptop", "Work laptop"],
  ])("%j is sent as %j", (name, sent) => {
    expect(deviceName(name)).toBe(sent);
  });
});
