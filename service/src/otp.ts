// E-mailed six-digit codes. Nothing is sent: every message goes to the development mailbox (and
// to the service's output), where a person or a test reads the code.
import type { Ctx } from "./context.js";
import { ApiFail, iso, sameText, sha256, sixDigits } from "./util.js";

export type OtpPurpose = "signup" | "password_reset" | "mfa_email" | "email_change" | "delete";

const SUBJECTS: Record<OtpPurpose, string> = {
  signup: "Confirm your email",
  password_reset: "Reset your password",
  mfa_email: "Your sign-in code",
  email_change: "Confirm your new email",
  delete: "Confirm deleting your account",
};

interface OtpRow {
  code_hash: string;
  expires_at: number;
  sent_at: number;
  attempts: number;
  extra: string | null;
}

export function cooldownLeft(ctx: Ctx, email: string, purpose: OtpPurpose): number {
  const row = ctx.db.prepare("SELECT sent_at FROM otps WHERE email = ? AND purpose = ?").get(email, purpose) as
    | { sent_at: number }
    | undefined;
  if (!row) return 0;
  return Math.max(0, Math.ceil((row.sent_at + ctx.limits.otpResendCooldownSec * 1000 - Date.now()) / 1000));
}

/**
 * Sends a new code, replacing any earlier one; refused while the resend cooldown runs. The code is
 * kept under `email`; the message goes to `deliverTo` (another address for an e-mail change).
 */
export function sendOtp(ctx: Ctx, email: string, purpose: OtpPurpose, extra: string | null = null, deliverTo = email) {
  const wait = cooldownLeft(ctx, email, purpose);
  if (wait > 0) {
    throw new ApiFail(429, "OTP_RESEND_COOLDOWN", "Wait a moment before asking for another code", { retryAfterSec: wait });
  }
  const code = sixDigits();
  const now = Date.now();
  ctx.db
    .prepare(
      `INSERT INTO otps (email, purpose, code_hash, expires_at, sent_at, attempts, extra) VALUES (?, ?, ?, ?, ?, 0, ?)
       ON CONFLICT (email, purpose) DO UPDATE SET code_hash = excluded.code_hash, expires_at = excluded.expires_at,
         sent_at = excluded.sent_at, attempts = 0, extra = excluded.extra`,
    )
    .run(email, purpose, sha256(code), now + ctx.limits.otpTtlSec * 1000, now, extra);
  ctx.db
    .prepare("INSERT INTO mailbox (to_email, purpose, subject, code, created_at) VALUES (?, ?, ?, ?, ?)")
    .run(deliverTo, purpose, SUBJECTS[purpose], code, iso(now));
  ctx.log(`[mail] to ${deliverTo}: ${SUBJECTS[purpose]}: ${code}`);
  return { otpExpiresInSec: ctx.limits.otpTtlSec, resendAvailableInSec: ctx.limits.otpResendCooldownSec };
}

/** Checks and uses up a code; answers the `extra` text it was sent with. */
export function consumeOtp(ctx: Ctx, email: string, purpose: OtpPurpose, code: string): string | null {
  const row = ctx.db.prepare("SELECT * FROM otps WHERE email = ? AND purpose = ?").get(email, purpose) as OtpRow | undefined;
  if (!row || row.expires_at <= Date.now()) {
    throw new ApiFail(400, "OTP_EXPIRED", "This code has expired. Request a new one.");
  }
  if (row.attempts >= ctx.limits.otpMaxAttempts) {
    throw new ApiFail(400, "OTP_TOO_MANY_ATTEMPTS", "Too many wrong codes. Request a new one.");
  }
  if (!sameText(row.code_hash, sha256(code))) {
    const attempts = row.attempts + 1;
    ctx.db.prepare("UPDATE otps SET attempts = ? WHERE email = ? AND purpose = ?").run(attempts, email, purpose);
    const attemptsRemaining = Math.max(0, ctx.limits.otpMaxAttempts - attempts);
    if (attemptsRemaining === 0) {
      throw new ApiFail(400, "OTP_TOO_MANY_ATTEMPTS", "Too many wrong codes. Request a new one.");
    }
    throw new ApiFail(400, "OTP_INVALID", "That code is incorrect.", { attemptsRemaining });
  }
  ctx.db.prepare("DELETE FROM otps WHERE email = ? AND purpose = ?").run(email, purpose);
  return row.extra;
}
