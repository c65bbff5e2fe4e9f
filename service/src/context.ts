import { Attempts } from "./attempts.js";
import { type Db, signingKey } from "./db.js";

/** Lifetimes and limits; the development hooks may shorten them at run time. */
export interface Limits {
  accessTokenTtlSec: number;
  refreshTokenTtlSec: number;
  otpTtlSec: number;
  otpResendCooldownSec: number;
  otpMaxAttempts: number;
  mfaChallengeTtlSec: number;
  inviteTtlSec: number;
  /** Failed passwords, and failed second-factor codes, allowed per account within the window. */
  failedAttemptsPerWindow: number;
  attemptWindowSec: number;
}

export const DEFAULT_LIMITS: Limits = {
  accessTokenTtlSec: 900,
  refreshTokenTtlSec: 30 * 24 * 3600,
  otpTtlSec: 600,
  otpResendCooldownSec: 60,
  otpMaxAttempts: 5,
  mfaChallengeTtlSec: 600,
  inviteTtlSec: 7 * 24 * 3600,
  failedAttemptsPerWindow: 10,
  attemptWindowSec: 900,
};

export interface Ctx {
  db: Db;
  limits: Limits;
  /** Signs access tokens; kept in the data file. */
  jwtKey: Uint8Array;
  /** The person `/auth/login` approves. */
  devUserEmail: string;
  /** Where a line about each e-mail goes (the development mailbox keeps the message too). */
  log: (line: string) => void;
  attempts: Attempts;
}

export function makeCtx(db: Db, options: { devUserEmail: string; log: (line: string) => void; limits?: Partial<Limits> }): Ctx {
  const limits = { ...DEFAULT_LIMITS, ...options.limits };
  return {
    db,
    limits,
    jwtKey: signingKey(db),
    devUserEmail: options.devUserEmail,
    log: options.log,
    attempts: new Attempts(limits),
  };
}

export interface UserRow {
  id: string;
  email: string;
  username: string;
  first_name: string;
  last_name: string;
  status: string;
  email_verified: number;
  password_hash: string | null;
  theme: string;
  totp_secret: string | null;
  totp_pending_secret: string | null;
  totp_last_step: number;
  created_at: string;
}

export function userById(ctx: Ctx, id: string): UserRow | undefined {
  return ctx.db.prepare("SELECT * FROM users WHERE id = ?").get(id) as UserRow | undefined;
}

export function userByEmail(ctx: Ctx, email: string): UserRow | undefined {
  return ctx.db.prepare("SELECT * FROM users WHERE email = ?").get(email) as UserRow | undefined;
}

export function userRecord(ctx: Ctx, row: UserRow) {
  const passkeys = ctx.db.prepare("SELECT COUNT(*) AS n FROM passkeys WHERE user_id = ?").get(row.id) as { n: number };
  const keys = ctx.db.prepare("SELECT 1 FROM key_material WHERE user_id = ?").get(row.id);
  return {
    id: row.id,
    email: row.email,
    username: row.username,
    firstName: row.first_name,
    lastName: row.last_name,
    status: row.status,
    emailVerified: row.email_verified === 1,
    hasPassword: row.password_hash !== null,
    encryptionSetUp: keys !== undefined,
    preferences: { theme: row.theme },
    mfa: { totpEnabled: row.totp_secret !== null, passkeyCount: passkeys.n },
    createdAt: row.created_at,
  };
}

export const displayName = (row: UserRow) => `${row.first_name} ${row.last_name}`.trim() || row.username;
