import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { totpFor } from "../src/secondFactor.js";
import { startService } from "../src/server.js";
import { TestService, device, uuidv7 } from "./helpers.js";

let svc: TestService;
before(async () => {
  svc = await TestService.start();
});
after(() => svc.close());

const mailTo = async (email: string) => (await svc.call("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`)).body.messages.at(-1);

describe("sign-up", () => {
  it("confirms the e-mail with the mailed code, counting wrong attempts", async () => {
    const email = `new-${randomBytes(3).toString("hex")}@example.test`;
    const signup = await svc.call("POST", "/v1/auth/signup", { email: email.toUpperCase(), password: "abcdefg1", username: `u${randomBytes(3).toString("hex")}`, firstName: " Ann " });
    assert.deepEqual(signup.body, { email, otpExpiresInSec: 600, resendAvailableInSec: 60 });
    const login = await svc.call("POST", "/v1/auth/login", { email, password: "abcdefg1", device: device() });
    assert.equal(login.body.error.code, "EMAIL_NOT_VERIFIED");
    const { code } = await mailTo(email);
    const wrong = await svc.call("POST", "/v1/auth/signup/verify", { email, code: code === "000000" ? "111111" : "000000", device: device() });
    assert.deepEqual([wrong.body.error.code, wrong.body.error.details], ["OTP_INVALID", { attemptsRemaining: 4 }]);
    const resend = await svc.call("POST", "/v1/auth/otp/resend", { email, purpose: "signup" });
    assert.equal(resend.body.error.code, "OTP_RESEND_COOLDOWN");
    assert.ok(resend.body.error.details.retryAfterSec > 0);
    const verified = await svc.call("POST", "/v1/auth/signup/verify", { email, code, device: device() });
    assert.equal(verified.status, 200);
    assert.equal(verified.body.user.firstName, "Ann");
    assert.equal(verified.body.user.status, "active");
    const again = await svc.call("POST", "/v1/auth/signup/verify", { email, code, device: device() });
    assert.equal(again.body.error.code, "OTP_EXPIRED");
  });

  it("keeps a waiting account's password and names when someone signs up again with its address", async () => {
    await svc.call("POST", "/dev/limits", { otpResendCooldownSec: 0 });
    try {
      const email = `taken-over-${randomBytes(3).toString("hex")}@example.test`;
      const owner = { email, password: "owner pass 1", username: `o${randomBytes(3).toString("hex")}`, firstName: "Olga", lastName: "Owner" };
      assert.equal((await svc.call("POST", "/v1/auth/signup", owner)).status, 200);
      const attacker = { email, password: "attacker pass 1", username: `a${randomBytes(3).toString("hex")}`, firstName: "Mallory", lastName: "X" };
      const again = await svc.call("POST", "/v1/auth/signup", attacker);
      assert.deepEqual(again.body, { email, otpExpiresInSec: 600, resendAvailableInSec: 0 });
      // The owner confirms with the latest code in their mailbox, and the account stays theirs.
      const { code } = await mailTo(email);
      const verified = await svc.call("POST", "/v1/auth/signup/verify", { email, code, device: device(), password: owner.password });
      assert.equal(verified.status, 200);
      assert.deepEqual(
        [verified.body.user.username, verified.body.user.firstName, verified.body.user.lastName],
        [owner.username, owner.firstName, owner.lastName],
      );
      const login = (password: string) => svc.call("POST", "/v1/auth/login", { email, password, device: device() });
      assert.equal((await login(attacker.password)).body.error.code, "INVALID_CREDENTIALS");
      assert.equal((await login(owner.password)).status, 200);
      const name = await svc.call("GET", `/v1/auth/username-available?username=${attacker.username}`);
      assert.equal(name.body.available, true);
    } finally {
      await svc.call("POST", "/dev/limits", { otpResendCooldownSec: 60 });
    }
  });

  it("refuses weak passwords and taken usernames", async () => {
    const taken = await svc.user("taken");
    const weak = await svc.call("POST", "/v1/auth/signup", { email: "w@example.test", password: "abcdefgh", username: "weakling", firstName: "W" });
    assert.deepEqual([weak.body.error.code, weak.body.error.details], ["WEAK_PASSWORD", { rules: ["digit"] }]);
    const dup = await svc.call("POST", "/v1/auth/signup", { email: "d@example.test", password: "abcdefg1", username: taken.seeded.user.username, firstName: "D" });
    assert.equal(dup.body.error.code, "USERNAME_TAKEN");
  });
});

describe("tokens", () => {
  it("answers TOKEN_EXPIRED for an expired access token and for an ended session", async () => {
    // A lifetime of none: the token's `exp` is the second it was issued in, so it is already over.
    await svc.call("POST", "/dev/limits", { accessTokenTtlSec: 0 });
    const short = await svc.user("short");
    await svc.call("POST", "/dev/limits", { accessTokenTtlSec: 900 });
    const exp = JSON.parse(Buffer.from(short.token.split(".")[1]!, "base64url").toString()).exp;
    assert.equal(typeof exp, "number");
    assert.equal((await svc.call("GET", "/v1/me", undefined, short.token)).body.error.code, "TOKEN_EXPIRED");

    const other = await svc.user("other");
    assert.equal((await svc.call("GET", "/v1/me", undefined, other.token)).status, 200);
    await svc.call("POST", "/dev/sessions/revoke", { email: other.email });
    assert.equal((await svc.call("GET", "/v1/me", undefined, other.token)).body.error.code, "TOKEN_EXPIRED");
    assert.equal((await svc.call("GET", "/v1/me", undefined, "not-a-token")).body.error.code, "UNAUTHORIZED");
  });

  it("binds the refresh token to its device and replaces it on every refresh", async () => {
    const id = uuidv7();
    const user = await svc.user("refresher");
    const login = await svc.call("POST", "/v1/auth/login", { email: user.email, password: user.password, device: device(id) });
    const first = login.body.tokens.refreshToken;
    const foreign = await svc.call("POST", "/v1/auth/refresh", { refreshToken: first, deviceId: uuidv7() });
    assert.equal(foreign.body.error.code, "INVALID_REFRESH_TOKEN");
    const ok = await svc.call("POST", "/v1/auth/refresh", { refreshToken: first, deviceId: id });
    assert.equal(ok.status, 200);
    assert.notEqual(ok.body.tokens.refreshToken, first);
    assert.equal((await svc.call("GET", "/v1/me", undefined, ok.body.tokens.accessToken)).status, 200);
    const reused = await svc.call("POST", "/v1/auth/refresh", { refreshToken: first, deviceId: id });
    assert.equal(reused.body.error.code, "INVALID_REFRESH_TOKEN");
  });
});

describe("two-factor", () => {
  it("accepts a code one step old, each step once, and each recovery code once", async () => {
    const user = await svc.user("mfa", { totp: true });
    assert.equal(user.login.mfaRequired, true);
    const totp = totpFor(user.seeded.totpSecret);
    const verify = (method: string, code: string) =>
      svc.call("POST", "/v1/auth/mfa/verify", { mfaToken: user.login.mfaToken, method, code, device: device() });
    const previous = totp.generate({ timestamp: Date.now() - 30_000 });
    assert.equal((await verify("totp", previous)).status, 200);
    const second = (await svc.call("POST", "/v1/auth/login", { email: user.email, password: user.password, device: device() })).body;
    const reuse = await svc.call("POST", "/v1/auth/mfa/verify", { mfaToken: second.mfaToken, method: "totp", code: previous, device: device() });
    assert.equal(reuse.body.error.code, "INVALID_CODE");
    const tooOld = totp.generate({ timestamp: Date.now() - 90_000 });
    const old = await svc.call("POST", "/v1/auth/mfa/verify", { mfaToken: second.mfaToken, method: "totp", code: tooOld, device: device() });
    assert.equal(old.status, 400);
    const recovery = user.seeded.recoveryCodes[0].toUpperCase();
    const used = await svc.call("POST", "/v1/auth/mfa/verify", { mfaToken: second.mfaToken, method: "recovery_code", code: recovery, device: device() });
    assert.equal(used.status, 200);
    const third = (await svc.call("POST", "/v1/auth/login", { email: user.email, password: user.password, device: device() })).body;
    const twice = await svc.call("POST", "/v1/auth/mfa/verify", { mfaToken: third.mfaToken, method: "recovery_code", code: recovery, device: device() });
    assert.equal(twice.body.error.code, "INVALID_CODE");
  });

  it("turns two-factor on with a code from the set-up secret and hands out 10 recovery codes", async () => {
    const user = await svc.user("setup");
    const setup = await svc.call("POST", "/v1/me/mfa/totp/setup", undefined, user.token);
    assert.match(setup.body.qrDataUrl, /^data:image\/png;base64,/);
    assert.match(setup.body.otpauthUrl, /^otpauth:\/\/totp\//);
    const enabled = await svc.call("POST", "/v1/me/mfa/totp/enable", { code: totpFor(setup.body.secret).generate() }, user.token);
    assert.equal(enabled.body.recoveryCodes.length, 10);
    assert.ok(enabled.body.recoveryCodes.every((c: string) => /^[a-z2-7]{4}-[a-z2-7]{4}$/.test(c)));
    assert.equal((await svc.call("GET", "/v1/me", undefined, user.token)).body.mfa.totpEnabled, true);
  });
});

describe("browser sign-in", () => {
  it("approves the development user and exchanges the code only with the right verifier, once", async () => {
    const verifier = randomBytes(32).toString("base64url");
    const challenge = createHash("sha256").update(verifier).digest("base64url");
    const query = { client: "desktop", code_challenge: challenge, state: randomBytes(16).toString("base64url"), redirect_uri: "velloran://auth/callback", provider: "google" };
    const page = await fetch(`${svc.service.url}/auth/login?${new URLSearchParams(query)}`);
    assert.match(await page.text(), /<form method="post"/);
    const form = new URLSearchParams({ client: "desktop", codeChallenge: challenge, state: query.state, redirectUri: query.redirect_uri, provider: "google" });
    const approved = await fetch(`${svc.service.url}/auth/login`, { method: "POST", body: form, redirect: "manual" });
    assert.equal(approved.status, 303);
    const target = new URL(approved.headers.get("location")!);
    assert.equal(`${target.protocol}//${target.host}${target.pathname}`, "velloran://auth/callback");
    assert.equal(target.searchParams.get("state"), query.state);
    const code = target.searchParams.get("code")!;
    const wrong = await svc.call("POST", "/v1/auth/token", { code, codeVerifier: "x".repeat(43), device: device() });
    assert.equal(wrong.body.error.code, "INVALID_GRANT");
    // A failed exchange uses the code up.
    const late = await svc.call("POST", "/v1/auth/token", { code, codeVerifier: verifier, device: device() });
    assert.equal(late.body.error.code, "INVALID_GRANT");

    const again = await fetch(`${svc.service.url}/auth/login`, { method: "POST", body: form, redirect: "manual" });
    const code2 = new URL(again.headers.get("location")!).searchParams.get("code")!;
    const session = await svc.call("POST", "/v1/auth/token", { code: code2, codeVerifier: verifier, device: device() });
    assert.equal(session.body.user.email, "dev@velloran.localhost");
  });

  it("serves the development passkey page with the hand-off code kept inside its script", async () => {
    const code = "</script><b>x</b>-abcdefgh";
    const page = await fetch(`${svc.service.url}/auth/passkeys/new?handoff=${encodeURIComponent(code)}`);
    const html = await page.text();
    assert.equal(page.status, 200);
    assert.ok(!html.includes("</script><b>"));
    assert.ok(html.includes(JSON.stringify(code).replace(/</g, "\\u003c")));
  });

  it("sends the answer only to the program's own scheme", async () => {
    const form = new URLSearchParams({ client: "desktop", codeChallenge: "a".repeat(43), state: "s".repeat(16), redirectUri: "https://evil.example/cb" });
    const refused = await fetch(`${svc.service.url}/auth/login`, { method: "POST", body: form, redirect: "manual" });
    assert.equal(refused.status, 400);
  });
});

describe("the edges of the service", () => {
  it("answers CORS preflights for the program's origin only", async () => {
    const preflight = (origin: string) =>
      fetch(`${svc.service.url}/v1/me`, {
        method: "OPTIONS",
        headers: { origin, "access-control-request-method": "PATCH", "access-control-request-headers": "authorization, content-type" },
      });
    const ok = await preflight("app://localhost");
    assert.equal(ok.status, 204);
    assert.equal(ok.headers.get("access-control-allow-origin"), "app://localhost");
    assert.match(ok.headers.get("access-control-allow-headers")!, /authorization, content-type/);
    assert.match(ok.headers.get("access-control-allow-methods")!, /PATCH/);
    const other = await preflight("https://elsewhere.example");
    assert.equal(other.headers.get("access-control-allow-origin"), null);
  });

  it("plays injected faults a bounded number of times", async () => {
    await svc.call("POST", "/dev/faults", { faults: [{ path: "/v1/auth/username-available", status: 502, body: "<html>bad gateway</html>", times: 2 }] });
    const hit = () => fetch(`${svc.service.url}/v1/auth/username-available?username=abcde`);
    assert.deepEqual([(await hit()).status, (await hit()).status, (await hit()).status], [502, 502, 200]);
    await svc.call("POST", "/dev/faults", { faults: [{ path: "/v1/auth/username-available", drop: true }] });
    await assert.rejects(hit());
    assert.equal((await svc.call("POST", "/dev/faults", { faults: [{ delayMs: 60_000 }] })).status, 400);
  });

  it("has no development hooks without the development flag", async () => {
    const plain = await startService({ port: 0 });
    try {
      const answer = await fetch(`${plain.url}/dev/mailbox`);
      assert.equal(answer.status, 404);
      const login = await fetch(`${plain.url}/auth/login`);
      assert.equal(login.status, 404);
    } finally {
      await plain.close();
    }
  });
});
