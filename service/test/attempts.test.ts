// Guessing passwords and codes: every attempt counts against the account before it is checked,
// wherever the secret is asked for.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { userById } from "../src/context.js";
import { totpFor, useTotp } from "../src/secondFactor.js";
import { TestService, device } from "./helpers.js";

const LIMIT = 5;
let svc: TestService;
before(async () => {
  svc = await TestService.start({ limits: { failedAttemptsPerWindow: LIMIT } });
});
after(() => svc.close());

const statuses = (answers: { status: number }[]) => {
  const count: Record<number, number> = {};
  for (const a of answers) count[a.status] = (count[a.status] ?? 0) + 1;
  return count;
};

const WRONG_PASSWORD = "wrong horse 1";

describe("passwords", () => {
  type Account = Awaited<ReturnType<TestService["user"]>>;
  const cases: [string, (u: Account, password: string) => Promise<{ status: number }>][] = [
    ["signing in", (u, password) => svc.call("POST", "/v1/auth/login", { email: u.email, password, device: device() })],
    ["changing the password", (u, password) => svc.call("POST", "/v1/me/password", { currentPassword: password, newPassword: "new horse 22" }, u.token)],
    ["changing the e-mail address", (u, password) => svc.call("POST", "/v1/me/email/change", { newEmail: `moved-${u.id.slice(-6)}@example.test`, password }, u.token)],
    ["deleting the account", (u, password) => svc.call("DELETE", "/v1/me", { password }, u.token)],
  ];
  for (const [name, attempt] of cases) {
    it(`${name}: 200 wrong passwords at once leave the right one refused`, async () => {
      const user = await svc.user("guessed");
      const wrong = await Promise.all(Array.from({ length: 200 }, () => attempt(user, WRONG_PASSWORD)));
      assert.deepEqual(statuses(wrong), { 401: LIMIT, 429: 200 - LIMIT });
      const right = await attempt(user, user.password);
      assert.equal(right.status, 429);
      assert.equal((await svc.call("GET", "/v1/me", undefined, user.token)).status, 200, "the account is still there");
    });
  }

  it("confirming a sign-up with its password counts too", async () => {
    const email = `pending-${Date.now()}@example.test`;
    await svc.call("POST", "/dev/users", { email, password: "correct horse 1", verified: false });
    const verify = (password: string) => svc.call("POST", "/v1/auth/signup/verify", { email, code: "000000", device: device(), password });
    const wrong = await Promise.all(Array.from({ length: 50 }, () => verify(WRONG_PASSWORD)));
    assert.deepEqual(statuses(wrong), { 401: LIMIT, 429: 50 - LIMIT });
    assert.equal((await verify("correct horse 1")).status, 429);
  });

  it("forgets failures once their window has passed, and keeps nothing for accounts without any", async () => {
    const short = await TestService.start({ limits: { failedAttemptsPerWindow: 2, attemptWindowSec: 3 } });
    try {
      const users = [await short.user("a"), await short.user("b"), await short.user("c")];
      const login = (u: Account, password: string) => short.call("POST", "/v1/auth/login", { email: u.email, password, device: device() });
      await Promise.all([...users, users[0]!].map((u) => login(u, WRONG_PASSWORD)));
      assert.equal((await login(users[0]!, users[0]!.password)).status, 429);
      assert.equal(short.service.ctx.attempts.size, 3);
      await new Promise((resolve) => setTimeout(resolve, 3100));
      assert.equal((await login(users[0]!, users[0]!.password)).status, 200);
      assert.equal(short.service.ctx.attempts.size, 0);
    } finally {
      await short.close();
    }
  });
});

describe("authenticator codes", () => {
  /** A signed-in user with two-factor on (signed in with the first recovery code). */
  async function twoFactorUser() {
    const user = await svc.user("mfa", { totp: true });
    const codes: string[] = user.seeded.recoveryCodes;
    const session = await svc.call("POST", "/v1/auth/mfa/verify", { mfaToken: user.login.mfaToken, method: "recovery_code", code: codes[0], device: device() });
    const totp = totpFor(user.seeded.totpSecret);
    const current = new Set([-30_000, 0, 30_000].map((d) => totp.generate({ timestamp: Date.now() + d })));
    const wrong = ["123456", "654321", "111111"].find((c) => !current.has(c))!;
    return { ...user, token: session.body.tokens.accessToken as string, codes, totp, wrong };
  }
  type TwoFactorUser = Awaited<ReturnType<typeof twoFactorUser>>;
  type Send = (code: string) => Promise<{ status: number }>;
  /** A sign-in waiting for its code; the password step is taken here, one at a time. */
  const challenge = async (u: TwoFactorUser, method: string): Promise<Send> => {
    const { mfaToken } = (await svc.call("POST", "/v1/auth/login", { email: u.email, password: u.password, device: device() })).body;
    return (code) => svc.call("POST", "/v1/auth/mfa/verify", { mfaToken, method, code, device: device() });
  };
  const challenges = async (u: TwoFactorUser, method: string, n: number) => {
    const sends: Send[] = [];
    // No more sign-ins at once than the password limit lets through.
    while (sends.length < n) {
      const batch = Math.min(LIMIT, n - sends.length);
      sends.push(...(await Promise.all(Array.from({ length: batch }, () => challenge(u, method)))));
    }
    return sends;
  };
  const route = (path: string) => async (u: TwoFactorUser, n: number) =>
    Array.from({ length: n }, (): Send => (code) => svc.call("POST", path, { code }, u.token));
  const next = (u: TwoFactorUser) => u.totp.generate({ timestamp: Date.now() + 30_000 });

  // Each case: where the code goes (n ways to send one), a wrong code and the right one.
  const cases: [string, (u: TwoFactorUser, n: number) => Promise<Send[]>, (u: TwoFactorUser) => string, (u: TwoFactorUser) => string][] = [
    ["signing in, a new challenge for each code", (u, n) => challenges(u, "totp", n), (u) => u.wrong, next],
    ["signing in with recovery codes", (u, n) => challenges(u, "recovery_code", n), () => "aaaa-aaaa", (u) => u.codes[1]!],
    ["turning two-factor off", route("/v1/me/mfa/totp/disable"), (u) => u.wrong, (u) => u.codes[1]!],
    ["new recovery codes", route("/v1/me/mfa/recovery-codes"), (u) => u.wrong, next],
  ];
  for (const [name, senders, wrong, right] of cases) {
    it(`${name}: wrong codes, even sent together, leave the right one refused`, async () => {
      const user = await twoFactorUser();
      const guesses = await senders(user, 3 * LIMIT);
      const answers = await Promise.all(guesses.map((send) => send(wrong(user))));
      assert.deepEqual(statuses(answers), { 400: LIMIT, 429: 2 * LIMIT });
      const [last] = await senders(user, 1);
      assert.equal((await last!(right(user))).status, 429);
      assert.equal((await svc.call("GET", "/v1/me", undefined, user.token)).body.mfa.totpEnabled, true);
    });
  }

  it("turning two-factor on counts the set-up codes too", async () => {
    const user = await svc.user("enabling");
    const { secret } = (await svc.call("POST", "/v1/me/mfa/totp/setup", undefined, user.token)).body;
    const enable = (code: string) => svc.call("POST", "/v1/me/mfa/totp/enable", { code }, user.token);
    const good = totpFor(secret).generate();
    const wrong = await Promise.all(Array.from({ length: 3 * LIMIT }, () => enable(good === "123456" ? "654321" : "123456")));
    assert.deepEqual(statuses(wrong), { 400: LIMIT, 429: 2 * LIMIT });
    assert.equal((await enable(good)).status, 429);
  });

  it("shares one count between the routes that ask for a code", async () => {
    const user = await twoFactorUser();
    for (let i = 0; i < LIMIT; i++) {
      const route = i % 2 === 0 ? "/v1/me/mfa/totp/disable" : "/v1/me/mfa/recovery-codes";
      assert.equal((await svc.call("POST", route, { code: user.wrong }, user.token)).status, 400);
    }
    assert.equal((await (await challenge(user, "totp"))(next(user))).status, 429);
  });

  it("takes each authenticator step once, whatever copy of the account a request holds", async () => {
    const user = await twoFactorUser();
    const row = userById(svc.service.ctx, user.id)!;
    const code = next(user);
    assert.equal(useTotp(svc.service.ctx, row, row.totp_secret!, code), true);
    assert.equal(useTotp(svc.service.ctx, row, row.totp_secret!, code), false);
  });
});
