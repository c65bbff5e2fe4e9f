import QRCode from "qrcode";
import { type Ctx, userByEmail, userById, userRecord } from "../context.js";
import type { Routes } from "../http.js";
import { consumeOtp, sendOtp } from "../otp.js";
import * as S from "../schemas.js";
import { newRecoveryCodes, newTotpSecret, totpFor, useSecondFactor, useTotp } from "../secondFactor.js";
import { type Caller, revokeSessions } from "../tokens.js";
import { ApiFail, fail, hashPassword, iso, parse, sha256, uuidv7 } from "../util.js";
import { assertUsernameFree, checkPasswordRules, passkeyChallenge, passwordFits, takePasskeyChallenge } from "./auth.js";

const invalidCode = () => new ApiFail(400, "INVALID_CODE", "That code is incorrect.");
const wrongPassword = () => new ApiFail(401, "INVALID_CREDENTIALS", "Your password is incorrect.");
const wrongCurrentPassword = () => new ApiFail(401, "INVALID_CREDENTIALS", "Your current password is incorrect.");

interface PasskeyRow {
  id: string;
  name: string;
  created_at: string;
  last_used_at: string | null;
}

const passkeyRecord = (row: PasskeyRow) => ({
  id: row.id,
  name: row.name,
  deviceType: "multiDevice",
  backedUp: true,
  createdAt: row.created_at,
  lastUsedAt: row.last_used_at,
});

const me = (ctx: Ctx, caller: Caller) => userRecord(ctx, userById(ctx, caller.user.id)!);

/** True when the caller owns a workspace that someone else also belongs to. */
function ownsSharedWorkspaces(ctx: Ctx, userId: string): boolean {
  return (
    ctx.db
      .prepare(
        `SELECT 1 FROM workspaces w JOIN members m ON m.workspace_id = w.id
         WHERE w.owner_id = ? AND m.user_id != ? LIMIT 1`,
      )
      .get(userId, userId) !== undefined
  );
}

export function meRoutes(ctx: Ctx, r: Routes): void {
  const requireCode = async (caller: Caller, check: () => boolean) => {
    if (!(await ctx.attempts.check("code", caller.user.id, check))) throw invalidCode();
  };
  const requirePassword = async (caller: Caller, password: string | undefined, refusal: () => ApiFail) => {
    if (password === undefined || !(await passwordFits(ctx, caller.user, password))) throw refusal();
  };

  r.authed("GET", "/v1/me", (_req, caller) => me(ctx, caller));

  r.authed("PATCH", "/v1/me", (req, caller) => {
    const body = parse(S.ProfileUpdate, req.body);
    if (body.username !== undefined) assertUsernameFree(ctx, body.username, caller.user.id);
    const u = caller.user;
    ctx.db
      .prepare("UPDATE users SET first_name = ?, last_name = ?, username = ?, theme = ? WHERE id = ?")
      .run(
        body.firstName ?? u.first_name,
        body.lastName ?? u.last_name,
        body.username ?? u.username,
        body.preferences?.theme ?? u.theme,
        u.id,
      );
    return me(ctx, caller);
  });

  r.authed("POST", "/v1/me/mfa/totp/setup", async (_req, caller) => {
    if (caller.user.totp_secret) throw fail.conflict("Two-factor authentication is already on");
    const secret = newTotpSecret();
    ctx.db.prepare("UPDATE users SET totp_pending_secret = ? WHERE id = ?").run(secret, caller.user.id);
    const otpauthUrl = totpFor(secret, caller.user.email).toString();
    return { secret, otpauthUrl, qrDataUrl: await QRCode.toDataURL(otpauthUrl) };
  });

  r.authed("POST", "/v1/me/mfa/totp/enable", async (req, caller) => {
    const { code } = parse(S.TotpCodeRequest, req.body);
    const pending = caller.user.totp_pending_secret;
    if (caller.user.totp_secret) throw fail.conflict("Two-factor authentication is already on");
    if (!pending) throw fail.badRequest("Start the two-factor set-up first");
    await requireCode(caller, () => useTotp(ctx, caller.user, pending, code));
    ctx.db
      .prepare("UPDATE users SET totp_secret = ?, totp_pending_secret = NULL WHERE id = ?")
      .run(pending, caller.user.id);
    return { recoveryCodes: newRecoveryCodes(ctx, caller.user.id) };
  });

  r.authed("POST", "/v1/me/mfa/totp/disable", async (req, caller) => {
    const { code } = parse(S.RecoveryCodesRequest, req.body);
    if (!caller.user.totp_secret) throw fail.conflict("Two-factor authentication is off");
    await requireCode(caller, () => useSecondFactor(ctx, caller.user, code));
    ctx.db.transaction(() => {
      ctx.db.prepare("UPDATE users SET totp_secret = NULL, totp_pending_secret = NULL WHERE id = ?").run(caller.user.id);
      ctx.db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").run(caller.user.id);
    })();
  });

  r.authed("POST", "/v1/me/mfa/recovery-codes", async (req, caller) => {
    const { code } = parse(S.RecoveryCodesRequest, req.body);
    if (!caller.user.totp_secret) throw fail.conflict("Two-factor authentication is off");
    await requireCode(caller, () => useSecondFactor(ctx, caller.user, code));
    return { recoveryCodes: newRecoveryCodes(ctx, caller.user.id) };
  });

  r.authed("GET", "/v1/me/passkeys", (_req, caller) => ({
    passkeys: (ctx.db.prepare("SELECT * FROM passkeys WHERE user_id = ? ORDER BY created_at").all(caller.user.id) as PasskeyRow[]).map(
      passkeyRecord,
    ),
  }));

  r.authed("POST", "/v1/me/passkeys/register/options", (_req, caller) => passkeyChallenge(ctx, "register", caller.user.id));

  r.authed("POST", "/v1/me/passkeys/register/verify", (req, caller) => {
    const body = parse(S.PasskeyRegisterVerifyRequest, req.body);
    const challenge = takePasskeyChallenge(ctx, body.challengeId, "register");
    if (!challenge || challenge.user_id !== caller.user.id) throw fail.badRequest("This passkey request has expired");
    if (ctx.db.prepare("SELECT 1 FROM passkeys WHERE credential_id = ?").get(body.response.credentialId)) {
      throw fail.conflict("This passkey is already registered");
    }
    const id = uuidv7();
    ctx.db
      .prepare("INSERT INTO passkeys (id, user_id, credential_id, secret_hash, name, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .run(id, caller.user.id, body.response.credentialId, sha256(body.response.secret), body.name, iso(Date.now()));
    return passkeyRecord(ctx.db.prepare("SELECT * FROM passkeys WHERE id = ?").get(id) as PasskeyRow);
  });

  r.authed("PATCH", "/v1/me/passkeys/:id", (req, caller, params) => {
    const { name } = parse(S.PasskeyRename, req.body);
    const result = ctx.db.prepare("UPDATE passkeys SET name = ? WHERE id = ? AND user_id = ?").run(name, params.id, caller.user.id);
    if (result.changes === 0) throw fail.notFound("Passkey not found");
    return passkeyRecord(ctx.db.prepare("SELECT * FROM passkeys WHERE id = ?").get(params.id) as PasskeyRow);
  });

  r.authed("DELETE", "/v1/me/passkeys/:id", (_req, caller, params) => {
    const result = ctx.db.prepare("DELETE FROM passkeys WHERE id = ? AND user_id = ?").run(params.id, caller.user.id);
    if (result.changes === 0) throw fail.notFound("Passkey not found");
  });

  r.authed("GET", "/v1/me/sessions", (_req, caller) => {
    const rows = ctx.db
      .prepare(
        `SELECT s.*, d.name, d.platform, d.app_version FROM sessions s
         LEFT JOIN devices d ON d.user_id = s.user_id AND d.id = s.device_id
         WHERE s.user_id = ? AND s.revoked = 0 ORDER BY s.last_used_at DESC`,
      )
      .all(caller.user.id) as {
      id: string;
      device_id: string | null;
      web: number;
      created_at: string;
      last_used_at: string;
      name: string | null;
      platform: string | null;
      app_version: string | null;
    }[];
    return {
      sessions: rows.map((s) => ({
        id: s.id,
        device: s.web
          ? { id: "web", name: "Browser", platform: "web", appVersion: "" }
          : { id: s.device_id ?? "", name: s.name ?? "Unknown device", platform: s.platform ?? "web", appVersion: s.app_version ?? "" },
        web: s.web === 1,
        createdAt: s.created_at,
        lastUsedAt: s.last_used_at,
        current: s.id === caller.session.id,
      })),
    };
  });

  r.authed("DELETE", "/v1/me/sessions/:id", (_req, caller, params) => {
    const result = ctx.db
      .prepare("UPDATE sessions SET revoked = 1 WHERE id = ? AND user_id = ? AND revoked = 0")
      .run(params.id, caller.user.id);
    if (result.changes === 0) throw fail.notFound("Session not found");
  });

  r.authed("POST", "/v1/me/sessions/revoke-others", (_req, caller) => revokeSessions(ctx, caller.user.id, caller.session.id));

  r.authed("GET", "/v1/me/devices", (_req, caller) => ({
    devices: (
      ctx.db.prepare("SELECT * FROM devices WHERE user_id = ? ORDER BY last_seen_at DESC").all(caller.user.id) as {
        id: string;
        name: string;
        platform: string;
        app_version: string;
        last_seen_at: string;
      }[]
    ).map((d) => ({
      id: d.id,
      name: d.name,
      platform: d.platform,
      appVersion: d.app_version,
      lastSeenAt: d.last_seen_at,
      current: d.id === caller.session.device_id,
    })),
  }));

  r.authed("DELETE", "/v1/me/devices/:id", (_req, caller, params) => {
    const found = ctx.db.transaction(() => {
      ctx.db.prepare("UPDATE sessions SET revoked = 1 WHERE user_id = ? AND device_id = ?").run(caller.user.id, params.id);
      return ctx.db.prepare("DELETE FROM devices WHERE user_id = ? AND id = ?").run(caller.user.id, params.id).changes;
    })();
    if (found === 0) throw fail.notFound("Device not found");
  });

  r.authed("POST", "/v1/me/password", async (req, caller) => {
    const body = parse(S.ChangePasswordRequest, req.body);
    const user = caller.user;
    if (user.password_hash !== null) await requirePassword(caller, body.currentPassword, wrongCurrentPassword);
    checkPasswordRules(body.newPassword, user.email);
    const hash = await hashPassword(body.newPassword);
    ctx.db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").run(hash, user.id);
    revokeSessions(ctx, user.id, caller.session.id);
  });

  r.authed("POST", "/v1/me/email/change", async (req, caller) => {
    const body = parse(S.ChangeEmailRequest, req.body);
    const user = caller.user;
    if (user.password_hash !== null) await requirePassword(caller, body.password, wrongPassword);
    if (body.newEmail === user.email) throw fail.badRequest("newEmail: That is already your email");
    if (userByEmail(ctx, body.newEmail)) throw fail.conflict("Another account already uses that email.");
    // The code is kept under the account's current address, so only this account can use it.
    const sent = sendOtp(ctx, user.email, "email_change", body.newEmail, body.newEmail);
    return { email: body.newEmail, ...sent };
  });

  r.authed("POST", "/v1/me/email/verify", (req, caller) => {
    const { code } = parse(S.VerifyCodeRequest, req.body);
    const newEmail = consumeOtp(ctx, caller.user.email, "email_change", code);
    if (!newEmail) throw new ApiFail(400, "OTP_EXPIRED", "This code has expired. Request a new one.");
    if (userByEmail(ctx, newEmail)) throw fail.conflict("Another account already uses that email.");
    ctx.db.prepare("UPDATE users SET email = ?, email_verified = 1 WHERE id = ?").run(newEmail, caller.user.id);
    return me(ctx, caller);
  });

  r.authed("POST", "/v1/me/delete/code", (_req, caller) => {
    sendOtp(ctx, caller.user.email, "delete");
  });

  r.authed("DELETE", "/v1/me", async (req, caller) => {
    const body = parse(S.DeleteAccountRequest, req.body);
    const user = caller.user;
    // Refused before the e-mailed code is used up, so the same code still works once the
    // workspaces have changed hands.
    if (ownsSharedWorkspaces(ctx, user.id)) {
      throw fail.forbidden("You own workspaces that other people use.", { reason: "owns_shared_workspaces" });
    }
    if (body.password !== undefined) {
      await requirePassword(caller, body.password, wrongPassword);
    } else {
      try {
        consumeOtp(ctx, user.email, "delete", body.code!);
      } catch (error) {
        if (error instanceof ApiFail && error.code === "OTP_INVALID") {
          throw new ApiFail(401, "INVALID_CREDENTIALS", "That code is incorrect.", error.details);
        }
        throw error;
      }
    }
    ctx.db.transaction(() => {
      ctx.db.prepare("DELETE FROM workspaces WHERE owner_id = ?").run(user.id);
      ctx.db.prepare("DELETE FROM otps WHERE email = ?").run(user.email);
      ctx.db.prepare("DELETE FROM users WHERE id = ?").run(user.id);
    })();
  });
}
