// Authenticator-app codes (TOTP, 30-second steps, one step of drift either way, each step usable
// once) and single-use recovery codes.
import { Secret, TOTP } from "otpauth";
import type { Ctx, UserRow } from "./context.js";
import { recoveryCode, sha256 } from "./util.js";

export const totpFor = (secret: string, label = "") =>
  new TOTP({ issuer: "Velloran", label, algorithm: "SHA1", digits: 6, period: 30, secret: Secret.fromBase32(secret) });

export const newTotpSecret = () => new Secret({ size: 20 }).base32;

/** True when the code fits the secret now; a step that was already used is refused. */
export function useTotp(ctx: Ctx, user: UserRow, secret: string, code: string): boolean {
  const delta = totpFor(secret).validate({ token: code, window: 1 });
  if (delta === null) return false;
  const step = Math.floor(Date.now() / 30_000) + delta;
  // Against the stored step, not the caller's copy of the row, so two requests can't share a step.
  const taken = ctx.db.prepare("UPDATE users SET totp_last_step = ? WHERE id = ? AND totp_last_step < ?").run(step, user.id, step);
  return taken.changes === 1;
}

export function newRecoveryCodes(ctx: Ctx, userId: string): string[] {
  const codes = new Set<string>();
  while (codes.size < 10) codes.add(recoveryCode());
  ctx.db.transaction(() => {
    ctx.db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").run(userId);
    const insert = ctx.db.prepare("INSERT INTO recovery_codes (user_id, code_hash) VALUES (?, ?)");
    for (const code of codes) insert.run(userId, sha256(code));
  })();
  return [...codes];
}

export function useRecoveryCode(ctx: Ctx, userId: string, code: string): boolean {
  const result = ctx.db
    .prepare("DELETE FROM recovery_codes WHERE user_id = ? AND code_hash = ?")
    .run(userId, sha256(code.trim().toLowerCase()));
  return result.changes === 1;
}

/** An authenticator code or a recovery code, as the account's two-factor settings accept. */
export function useSecondFactor(ctx: Ctx, user: UserRow, code: string): boolean {
  if (!user.totp_secret) return false;
  return /^\d{6}$/.test(code) ? useTotp(ctx, user, user.totp_secret, code) : useRecoveryCode(ctx, user.id, code);
}
