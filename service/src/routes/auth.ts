import { createHash, randomBytes } from "node:crypto";
import type { FastifyInstance } from "fastify";
import { z } from "zod";
import { type Ctx, type UserRow, userByEmail, userById } from "../context.js";
import { type Routes, sendPage } from "../http.js";
import { consumeOtp, cooldownLeft, sendOtp } from "../otp.js";
import * as S from "../schemas.js";
import { useRecoveryCode, useTotp } from "../secondFactor.js";
import { refreshSession, revokeSessions, startSession, startWebSession } from "../tokens.js";
import { ApiFail, fail, hashPassword, iso, parse, randomToken, sameText, sha256, uuidv7, verifyPassword } from "../util.js";

const invalidCredentials = () => new ApiFail(401, "INVALID_CREDENTIALS", "Incorrect email or password.");
const invalidCode = () => new ApiFail(400, "INVALID_CODE", "That code is incorrect.");
const ONE_TIME_CODE_TTL_MS = 10 * 60_000;

export function checkPasswordRules(password: string, email: string): void {
  const rules = S.passwordRuleFailures(password, email);
  if (rules.length > 0) throw new ApiFail(400, "WEAK_PASSWORD", "Password does not meet the requirements", { rules });
}

function usernameTaken(ctx: Ctx, username: string, exceptUserId: string | null): boolean {
  return ctx.db.prepare("SELECT 1 FROM users WHERE username = ? AND id IS NOT ?").get(username, exceptUserId) !== undefined;
}

export function assertUsernameFree(ctx: Ctx, username: string, exceptUserId: string | null): void {
  if (usernameTaken(ctx, username, exceptUserId)) {
    throw new ApiFail(409, "USERNAME_TAKEN", "This username is already taken");
  }
}

/** The account's password check, counted against its limit of failed attempts. */
export function passwordFits(ctx: Ctx, user: UserRow, password: string): Promise<boolean> {
  return ctx.attempts.check("password", user.id, () => verifyPassword(password, user.password_hash));
}

function activeUser(user: UserRow | undefined): UserRow | undefined {
  return user && user.status === "active" ? user : undefined;
}

const s256 = (verifier: string) => createHash("sha256").update(verifier).digest("base64url");

/** The sign-in answer of the browser flow always goes back to the program, never elsewhere. */
function assertAppRedirect(uri: string): void {
  if (!uri.startsWith("velloran://")) throw fail.badRequest("redirectUri: Only velloran:// addresses are accepted");
}

function oneTimeCode(ctx: Ctx, kind: "oauth" | "handoff", userId: string, codeChallenge: string | null): string {
  const code = randomToken(24);
  ctx.db
    .prepare("INSERT INTO one_time_codes (code_hash, kind, user_id, code_challenge, expires_at) VALUES (?, ?, ?, ?, ?)")
    .run(sha256(code), kind, userId, codeChallenge, Date.now() + ONE_TIME_CODE_TTL_MS);
  return code;
}

/** Takes a code once: a second exchange, or one after a wrong verifier, finds nothing. */
function takeOneTimeCode(ctx: Ctx, kind: string, code: string) {
  const row = ctx.db
    .prepare("DELETE FROM one_time_codes WHERE code_hash = ? AND kind = ? RETURNING *")
    .get(sha256(code), kind) as { user_id: string; code_challenge: string | null; expires_at: number } | undefined;
  return row && row.expires_at > Date.now() ? row : undefined;
}

interface Challenge {
  token_hash: string;
  user_id: string;
  expires_at: number;
}

function mfaChallenge(ctx: Ctx, token: string): { challenge: Challenge; user: UserRow } {
  const challenge = ctx.db.prepare("SELECT * FROM mfa_challenges WHERE token_hash = ?").get(sha256(token)) as
    | Challenge
    | undefined;
  const user = challenge && activeUser(userById(ctx, challenge.user_id));
  if (!challenge || !user || challenge.expires_at <= Date.now()) {
    throw new ApiFail(401, "MFA_EXPIRED", "This sign-in has expired. Sign in again.");
  }
  return { challenge, user };
}

const BrowserQuery = z.object({
  client: z.enum(["desktop", "mobile", "web"]),
  codeChallenge: S.codeChallenge,
  state: S.oauthState,
  redirectUri: z.string().min(1).max(512),
  provider: z.string().max(32).default("google"),
});
type BrowserQuery = z.infer<typeof BrowserQuery>;

const escapeHtml = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);

function approvalPage(ctx: Ctx, query: BrowserQuery): string {
  const fields = Object.entries(query)
    .map(([name, value]) => `<input type="hidden" name="${escapeHtml(name)}" value="${escapeHtml(String(value))}">`)
    .join("");
  return `<!doctype html><html><head><meta charset="utf-8"><title>Sign in to Velloran</title></head>
<body style="font-family:sans-serif;max-width:420px;margin:80px auto">
<h1>Sign in to Velloran</h1>
<p>Development sign-in (${escapeHtml(query.provider)}): continue as <b>${escapeHtml(ctx.devUserEmail)}</b>.</p>
<form method="post" action="/auth/login">${fields}<button type="submit">Continue</button></form>
</body></html>`;
}

function passkeyPage(handoff: string): string {
  return `<!doctype html><html><head><meta charset="utf-8"><title>Add a passkey</title></head>
<body style="font-family:sans-serif;max-width:420px;margin:80px auto">
<h1>Add a passkey</h1>
<p>Development stand-in for a passkey: it registers a credential kept in this page's storage.</p>
<label>Name <input id="name" value="Development passkey" maxlength="80"></label>
<button id="add">Add passkey</button><p id="result"></p>
<script>
const handoff = ${JSON.stringify(handoff).replace(/</g, "\\u003c")};
const post = async (path, body, token) => {
  const headers = body === undefined ? {} : { "content-type": "application/json" };
  if (token) headers.authorization = "Bearer " + token;
  const r = await fetch(path, { method: "POST", headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const answer = await r.json();
  if (!r.ok) throw new Error(answer.error.message);
  return answer;
};
const random = () => btoa(String.fromCharCode(...crypto.getRandomValues(new Uint8Array(24))));
document.getElementById("add").onclick = async () => {
  const out = document.getElementById("result");
  try {
    const { accessToken } = await post("/v1/auth/web-handoff/exchange", { code: handoff });
    const { challengeId } = await post("/v1/me/passkeys/register/options", undefined, accessToken);
    const response = { credentialId: random(), secret: random() };
    const name = document.getElementById("name").value;
    const key = await post("/v1/me/passkeys/register/verify", { challengeId, response, name }, accessToken);
    localStorage.setItem("vl.devPasskey", JSON.stringify(response));
    out.textContent = "Added " + key.name + ". You can go back to Velloran.";
  } catch (error) {
    out.textContent = String(error.message);
  }
};
</script></body></html>`;
}

export function authRoutes(app: FastifyInstance, ctx: Ctx, r: Routes, options: { browserSignIn: boolean }): void {
  r.open("POST", "/v1/auth/signup", async (req) => {
    const body = parse(S.SignupRequest, req.body);
    checkPasswordRules(body.password, body.email);
    const existing = userByEmail(ctx, body.email);
    if (existing && existing.status !== "pending_verification") {
      throw fail.conflict("Another account already uses that email.");
    }
    const wait = cooldownLeft(ctx, body.email, "signup");
    // An address still waiting for its code gets a new code and nothing else: whoever signs up
    // again has not shown that the address is theirs, so the password and names stay as they are.
    if (existing) {
      if (wait > 0) throw new ApiFail(429, "OTP_RESEND_COOLDOWN", "A code was sent a moment ago", { retryAfterSec: wait });
      return { email: body.email, ...sendOtp(ctx, body.email, "signup") };
    }
    assertUsernameFree(ctx, body.username, null);
    if (wait > 0) throw new ApiFail(429, "OTP_RESEND_COOLDOWN", "A code was sent a moment ago", { retryAfterSec: wait });
    const hash = await hashPassword(body.password);
    return ctx.db.transaction(() => {
      ctx.db
        .prepare(
          `INSERT INTO users (id, email, username, first_name, last_name, status, email_verified, password_hash, created_at)
           VALUES (?, ?, ?, ?, ?, 'pending_verification', 0, ?, ?)`,
        )
        .run(uuidv7(), body.email, body.username, body.firstName, body.lastName, hash, iso(Date.now()));
      return { email: body.email, ...sendOtp(ctx, body.email, "signup") };
    })();
  });

  r.open("GET", "/v1/auth/username-available", async (req) => {
    const { username } = parse(S.UsernameQuery, req.query);
    const name = username.trim().toLowerCase();
    const problem = S.usernameProblem(name);
    if (problem === "This username is reserved") return { username: name, available: false, reason: "reserved" };
    if (problem) return { username: name, available: false, reason: "invalid" };
    if (usernameTaken(ctx, name, null)) return { username: name, available: false, reason: "taken" };
    return { username: name, available: true };
  });

  r.open("POST", "/v1/auth/signup/verify", async (req) => {
    const body = parse(S.VerifySignupRequest, req.body);
    const user = userByEmail(ctx, body.email);
    if (!user || user.status !== "pending_verification") {
      throw new ApiFail(400, "OTP_EXPIRED", "This code has expired. Request a new one.");
    }
    if (body.password !== undefined && !(await passwordFits(ctx, user, body.password))) {
      throw invalidCredentials();
    }
    consumeOtp(ctx, body.email, "signup", body.code);
    ctx.db.prepare("UPDATE users SET status = 'active', email_verified = 1 WHERE id = ?").run(user.id);
    return startSession(ctx, userById(ctx, user.id)!, body.device);
  });

  r.open("POST", "/v1/auth/otp/resend", async (req) => {
    const body = parse(S.ResendOtpRequest, req.body);
    const user = userByEmail(ctx, body.email);
    const wanted = body.purpose === "signup" ? "pending_verification" : "active";
    // Unknown addresses get the same answer as known ones.
    if (!user || user.status !== wanted) return { resendAvailableInSec: ctx.limits.otpResendCooldownSec };
    return { resendAvailableInSec: sendOtp(ctx, body.email, body.purpose).resendAvailableInSec };
  });

  r.open("POST", "/v1/auth/login", async (req) => {
    const body = parse(S.LoginRequest, req.body);
    const user = userByEmail(ctx, body.email);
    if (!user || !(await passwordFits(ctx, user, body.password))) throw invalidCredentials();
    if (user.status === "pending_verification") {
      if (cooldownLeft(ctx, user.email, "signup") === 0) sendOtp(ctx, user.email, "signup");
      throw new ApiFail(403, "EMAIL_NOT_VERIFIED", "Confirm your email address first.");
    }
    if (user.status !== "active") throw fail.forbidden("This account is disabled.");
    if (user.totp_secret) {
      const mfaToken = randomToken(32);
      ctx.db
        .prepare("INSERT INTO mfa_challenges (token_hash, user_id, expires_at) VALUES (?, ?, ?)")
        .run(sha256(mfaToken), user.id, Date.now() + ctx.limits.mfaChallengeTtlSec * 1000);
      return { mfaRequired: true, mfaToken, methods: ["totp", "recovery_code", "email"] };
    }
    return startSession(ctx, user, body.device);
  });

  r.open("POST", "/v1/auth/mfa/verify", async (req) => {
    const body = parse(S.MfaVerifyRequest, req.body);
    const { challenge, user } = mfaChallenge(ctx, body.mfaToken);
    // Counted per account, not per challenge: a new sign-in brings no new guesses.
    const ok = await ctx.attempts.check("code", user.id, () => {
      if (body.method === "totp") return useTotp(ctx, user, user.totp_secret!, body.code);
      if (body.method === "recovery_code") return useRecoveryCode(ctx, user.id, body.code);
      return consumeOtp(ctx, user.email, "mfa_email", body.code) === challenge.token_hash;
    });
    if (!ok) throw invalidCode();
    ctx.db.prepare("DELETE FROM mfa_challenges WHERE token_hash = ?").run(challenge.token_hash);
    return startSession(ctx, user, body.device);
  });

  r.open("POST", "/v1/auth/mfa/email/send", async (req) => {
    const body = parse(S.MfaEmailRequest, req.body);
    const { challenge, user } = mfaChallenge(ctx, body.mfaToken);
    return { resendAvailableInSec: sendOtp(ctx, user.email, "mfa_email", challenge.token_hash).resendAvailableInSec };
  });

  r.open("POST", "/v1/auth/refresh", async (req) => {
    const body = parse(S.RefreshRequest, req.body);
    return refreshSession(ctx, body.refreshToken, body.deviceId);
  });

  r.authed("POST", "/v1/auth/logout", (_req, caller) => {
    ctx.db.prepare("UPDATE sessions SET revoked = 1 WHERE id = ?").run(caller.session.id);
  });

  r.open("POST", "/v1/auth/password/forgot", async (req) => {
    const body = parse(S.ForgotPasswordRequest, req.body);
    if (!activeUser(userByEmail(ctx, body.email))) return { resendAvailableInSec: ctx.limits.otpResendCooldownSec };
    return { resendAvailableInSec: sendOtp(ctx, body.email, "password_reset").resendAvailableInSec };
  });

  r.open("POST", "/v1/auth/password/reset", async (req) => {
    const body = parse(S.ResetPasswordRequest, req.body);
    checkPasswordRules(body.newPassword, body.email);
    const user = activeUser(userByEmail(ctx, body.email));
    if (!user) throw new ApiFail(400, "OTP_EXPIRED", "This code has expired. Request a new one.");
    const hash = await hashPassword(body.newPassword);
    consumeOtp(ctx, body.email, "password_reset", body.code);
    ctx.db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").run(hash, user.id);
    revokeSessions(ctx, user.id);
  });

  // The development browser sign-in signs in without a password, so it exists only in
  // development mode.
  if (options.browserSignIn) browserSignInRoutes(app, ctx);

  r.open("POST", "/v1/auth/token", async (req) => {
    const body = parse(S.OAuthTokenRequest, req.body);
    const row = takeOneTimeCode(ctx, "oauth", body.code);
    const user = row && activeUser(userById(ctx, row.user_id));
    if (!row || !user || !row.code_challenge || !sameText(row.code_challenge, s256(body.codeVerifier))) {
      throw new ApiFail(400, "INVALID_GRANT", "That sign-in didn't complete. Please try again.");
    }
    return startSession(ctx, user, body.device);
  });

  r.authed("POST", "/v1/auth/app-code", (req, caller) => {
    const body = parse(S.AppCodeRequest, req.body);
    assertAppRedirect(body.redirectUri);
    const code = oneTimeCode(ctx, "oauth", caller.user.id, body.codeChallenge);
    return { redirectTo: `${body.redirectUri}?${new URLSearchParams({ code, state: body.state })}` };
  });

  r.authed("POST", "/v1/auth/web-handoff", (_req, caller) => ({ code: oneTimeCode(ctx, "handoff", caller.user.id, null) }));

  r.open("POST", "/v1/auth/web-handoff/exchange", async (req) => {
    const body = parse(S.HandoffExchangeRequest, req.body);
    const row = takeOneTimeCode(ctx, "handoff", body.code);
    const user = row && activeUser(userById(ctx, row.user_id));
    if (!user) throw new ApiFail(400, "INVALID_GRANT", "This link has expired.");
    return startWebSession(ctx, user);
  });

  r.open("POST", "/v1/auth/passkeys/login/options", async (req) => {
    const body = parse(S.PasskeyLoginOptionsRequest, req.body);
    const user = body.email ? activeUser(userByEmail(ctx, body.email)) : undefined;
    return passkeyChallenge(ctx, "login", user?.id ?? null);
  });

  r.open("POST", "/v1/auth/passkeys/login/verify", async (req) => {
    const body = parse(S.PasskeyLoginVerifyRequest, req.body);
    const challenge = takePasskeyChallenge(ctx, body.challengeId, "login");
    const key = ctx.db.prepare("SELECT * FROM passkeys WHERE credential_id = ?").get(body.response.credentialId) as
      | { id: string; user_id: string; secret_hash: string }
      | undefined;
    const user = key && activeUser(userById(ctx, key.user_id));
    if (
      !challenge ||
      !key ||
      !user ||
      !sameText(key.secret_hash, sha256(body.response.secret)) ||
      (challenge.user_id !== null && challenge.user_id !== user.id)
    ) {
      throw invalidCredentials();
    }
    ctx.db.prepare("UPDATE passkeys SET last_used_at = ? WHERE id = ?").run(iso(Date.now()), key.id);
    return startSession(ctx, user, body.device);
  });
}

export function passkeyChallenge(ctx: Ctx, kind: "login" | "register", userId: string | null) {
  const id = uuidv7();
  ctx.db
    .prepare("INSERT INTO passkey_challenges (id, kind, user_id, expires_at) VALUES (?, ?, ?, ?)")
    .run(id, kind, userId, Date.now() + 5 * 60_000);
  return {
    challengeId: id,
    options: { challenge: randomBytes(32).toString("base64url"), rpId: "localhost", timeout: 300_000, userVerification: "preferred" },
  };
}

export function takePasskeyChallenge(ctx: Ctx, id: string, kind: "login" | "register") {
  const row = ctx.db.prepare("DELETE FROM passkey_challenges WHERE id = ? AND kind = ? RETURNING *").get(id, kind) as
    | { user_id: string | null; expires_at: number }
    | undefined;
  return row && row.expires_at > Date.now() ? row : undefined;
}

const snakeQuery = (q: Record<string, string | undefined>) => ({
  client: q.client,
  codeChallenge: q.code_challenge,
  state: q.state,
  redirectUri: q.redirect_uri,
  provider: q.provider,
});

function browserQuery(query: unknown): BrowserQuery {
  const parsed = parse(BrowserQuery, query);
  assertAppRedirect(parsed.redirectUri);
  return parsed;
}

/**
 * Browser sign-in: the page approves the configured development user and sends the program a
 * one-time code, which `/v1/auth/token` exchanges only with the matching PKCE verifier.
 */
function browserSignInRoutes(app: FastifyInstance, ctx: Ctx): void {
  // Stands in for the browser's passkey ceremony: the program opens it with a web hand-off code,
  // and it registers a development credential for the signed-in account.
  app.get("/auth/passkeys/new", async (req, reply) => {
    const { handoff } = parse(z.object({ handoff: z.string().min(16).max(128) }), req.query);
    return sendPage(reply, passkeyPage(handoff));
  });
  app.get("/auth/login", async (req, reply) => {
    const query = browserQuery(snakeQuery(req.query as Record<string, string>));
    return sendPage(reply, approvalPage(ctx, query));
  });
  app.get("/v1/auth/oauth/:provider/start", async (req, reply) => {
    const { provider } = req.params as { provider: string };
    if (provider !== "google" && provider !== "github") throw fail.notFound("Unknown provider");
    const query = browserQuery({ ...(req.query as object), provider });
    return sendPage(reply, approvalPage(ctx, query));
  });
  // The approval page's form is the one body that isn't JSON; the origin check keeps it to that page.
  app.register(async (page) => {
    page.addContentTypeParser("application/x-www-form-urlencoded", { parseAs: "string" }, (_req, body, done) => {
      done(null, Object.fromEntries(new URLSearchParams(body as string)));
    });
    page.post("/auth/login", async (req, reply) => {
      const query = browserQuery(req.body);
      const user = activeUser(userByEmail(ctx, ctx.devUserEmail));
      if (!user) throw fail.notFound("The development user does not exist");
      const code = oneTimeCode(ctx, "oauth", user.id, query.codeChallenge);
      const target = `${query.redirectUri}?${new URLSearchParams({ code, state: query.state })}`;
      return reply.code(303).header("location", target).send();
    });
  });
}
