// The request bodies and queries the service accepts. Unknown keys are dropped; nothing is coerced
// except query texts, which arrive as text by nature.
import { z } from "zod";

export const id = z.string().regex(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/, "Invalid id");

// Checked in one pass without backtracking: envelope data runs to millions of characters.
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;
export const base64 = z.string().refine((text) => text.length % 4 === 0 && BASE64.test(text), "Invalid base64");
export const base64Bytes = (n: number) =>
  base64.refine((text) => (text.length / 4) * 3 - (text.match(/=*$/)?.[0].length ?? 0) === n, `Must be ${n} bytes`);

export const email = z
  .string()
  .trim()
  .toLowerCase()
  .max(254, "Enter a valid email address")
  .regex(/^[^\s@]+@[^\s@]+\.[^\s@]+$/, "Enter a valid email address");
export const password = z.string().min(1, "Enter your password").max(1024, "Password is too long");
export const sixDigitCode = z.string().regex(/^\d{6}$/, "Enter the 6-digit code");
export const recoveryCodeText = z
  .string()
  .trim()
  .toLowerCase()
  .regex(/^[a-z2-7]{4}-[a-z2-7]{4}$/, "Enter a recovery code like abcd-efgh");

export const RESERVED_USERNAMES = new Set([
  "admin", "administrator", "api", "velloran", "help", "me", "null", "root", "support", "system", "undefined",
]);

/** The first username rule the text fails, or null. */
export function usernameProblem(name: string): string | null {
  if (name.length < 3) return "Username must be at least 3 characters";
  if (name.length > 30) return "Username must be at most 30 characters";
  if (!/^[a-z]/.test(name)) return "Must start with a letter";
  if (!/^[a-z0-9_.]*$/.test(name)) return "Use only letters, numbers, _ and .";
  if (name.includes("..")) return "Can't contain two dots in a row";
  if (name.endsWith(".")) return "Can't end with a dot";
  if (!/^[a-z](?:[a-z0-9_]|\.(?!\.))*[a-z0-9_]$/.test(name)) return "Invalid username";
  if (RESERVED_USERNAMES.has(name)) return "This username is reserved";
  return null;
}

export const username = z
  .string()
  .trim()
  .toLowerCase()
  .superRefine((name, ctx) => {
    const problem = usernameProblem(name);
    if (problem) ctx.addIssue({ code: "custom", message: problem });
  });

/** The failed password rules, in their fixed order. */
export function passwordRuleFailures(text: string, mail?: string): string[] {
  const failures: string[] = [];
  if (text.length < 8) failures.push("min_length");
  if (text.length > 128) failures.push("max_length");
  if (!/\p{L}/u.test(text)) failures.push("letter");
  if (!/[0-9]/.test(text)) failures.push("digit");
  if (mail !== undefined && text.trim().toLowerCase() === mail.trim().toLowerCase()) failures.push("not_email");
  return failures;
}

export const PLATFORMS = ["macos", "windows", "linux", "ios", "android", "web"] as const;
export const ITEM_TYPES = ["collection", "folder", "request", "example", "environment"] as const;
export type ItemType = (typeof ITEM_TYPES)[number];
export const ASSIGNABLE_ROLES = ["admin", "editor", "viewer"] as const;

export const DeviceInfo = z.object({
  deviceId: id,
  name: z.string().trim().min(1).max(80),
  platform: z.enum(PLATFORMS),
  appVersion: z.string().regex(/^\d+\.\d+\.\d+(?:[-+][A-Za-z0-9.-]+)?$/, "Invalid version"),
});
export type DeviceInfo = z.infer<typeof DeviceInfo>;

export const SignupRequest = z.object({
  email,
  password,
  username,
  firstName: z.string().trim().min(1, "Enter your first name").max(50, "Enter your first name"),
  lastName: z.string().trim().max(50).default(""),
});
export const VerifySignupRequest = z.object({ email, code: sixDigitCode, device: DeviceInfo, password: password.optional() });
export const ResendOtpRequest = z.object({ email, purpose: z.enum(["signup", "password_reset"]) });
export const LoginRequest = z.object({ email, password, device: DeviceInfo });
export const RefreshRequest = z.object({ refreshToken: z.string().min(1).max(256), deviceId: z.string().min(1).max(64) });
export const ForgotPasswordRequest = z.object({ email });
export const ResetPasswordRequest = z.object({ email, code: sixDigitCode, newPassword: password });
export const UsernameQuery = z.object({ username: z.string().max(100) });
export const ProfileUpdate = z
  .object({
    firstName: z.string().trim().min(1, "Enter your first name").max(50).optional(),
    lastName: z.string().trim().max(50).optional(),
    username: username.optional(),
    preferences: z.object({ theme: z.enum(["dark", "light", "system"]).optional() }).optional(),
  })
  .refine((v) => Object.values(v).some((x) => x !== undefined), "Provide at least one field");

export const KdfParams = z.object({
  alg: z.literal("argon2id13"),
  salt: base64Bytes(16),
  opsLimit: z.number().int().min(3).max(10),
  memLimit: z.number().int().min(67_108_864).max(1_073_741_824),
});
export const WrappedKey = z.object({ nonce: base64Bytes(24), ciphertext: base64Bytes(48) });
export const KeySetup = z.object({
  publicKey: base64Bytes(32),
  kdf: KdfParams,
  privateKeyByPassphrase: WrappedKey,
  privateKeyByRecovery: WrappedKey,
  recoveryKeyCheck: base64Bytes(32),
});
export const PassphraseRewrap = z.object({ kdf: KdfParams, privateKeyByPassphrase: WrappedKey });
export const RecoveryRewrap = z.object({ privateKeyByRecovery: WrappedKey, recoveryKeyCheck: base64Bytes(32) });

/** Envelopes whose data is longer than this would break every later pull of the workspace. */
export const ENVELOPE_DATA_MAX = 2_800_000;
/** Room for one envelope at the cap and the rest of its request. */
export const ENVELOPE_BODY_LIMIT = ENVELOPE_DATA_MAX + 64 * 1024;
/** A full batch of items near the envelope cap, so that such an op is refused by itself. */
export const BATCH_BODY_LIMIT = 320 * 1024 * 1024;

const envelopeOf = (data: z.ZodType<string>) =>
  z.discriminatedUnion("v", [
    z.object({ v: z.literal(0), data }),
    z.object({ v: z.literal(1), kv: z.number().int().min(1), nonce: base64Bytes(24), data }),
  ]);
/** An item's envelope: one past the cap is answered by itself in the batch's results. */
export const UploadEnvelope = envelopeOf(base64);
export type UploadEnvelope = z.infer<typeof UploadEnvelope>;
/** An envelope kept in a record that every list carries. */
export const Envelope = envelopeOf(
  z.string().max(ENVELOPE_DATA_MAX, `At most ${ENVELOPE_DATA_MAX} characters`).pipe(base64),
);

const sealedKey = base64Bytes(80);
export const KeyGrantsRequest = z.object({
  grants: z.array(z.object({ userId: id, keyVersion: z.number().int().min(1), sealedKey })).min(1).max(50),
});
export const CreateWorkspaceRequest = z.object({
  id,
  name: Envelope,
  keyGrant: z.object({ keyVersion: z.literal(1), sealedKey }),
});
export const RenameWorkspaceRequest = z.object({ name: Envelope });
export const TransferRequest = z.object({ userId: id });
export const RoleUpdate = z.object({ role: z.enum(ASSIGNABLE_ROLES) });
export const InviteRequest = z.object({ email, role: z.enum(ASSIGNABLE_ROLES) });

const queryInt = (min: number, max: number, fallback: number) =>
  z
    .string()
    .regex(/^\d+$/, "Must be a whole number")
    .transform(Number)
    .pipe(z.number().int().min(min).max(max))
    .optional()
    .transform((v) => v ?? fallback);
export const PullQuery = z.object({ since: queryInt(0, Number.MAX_SAFE_INTEGER, 0), limit: queryInt(1, 1000, 500) });

const sortKey = z.string().regex(/^[0-9A-Za-z]{1,64}$/, "Invalid sort key");
export const ItemOp = z.discriminatedUnion("op", [
  z.object({
    op: z.literal("upsert"),
    id,
    type: z.enum(ITEM_TYPES),
    parentId: id.nullable(),
    sortKey,
    payload: UploadEnvelope,
    baseVersion: z.number().int().min(0),
  }),
  z.object({ op: z.literal("delete"), id, baseVersion: z.number().int().min(0) }),
]);
export type ItemOp = z.infer<typeof ItemOp>;
export const PushRequest = z.object({
  ops: z
    .array(ItemOp)
    .min(1)
    .max(100)
    .refine((ops) => new Set(ops.map((o) => o.id)).size === ops.length, "Duplicate ids in batch"),
});

const urlSafe = /^[A-Za-z0-9_-]+$/;
export const codeChallenge = z.string().length(43).regex(urlSafe, "Invalid encoding");
export const oauthState = z.string().min(16).max(128).regex(urlSafe, "Invalid encoding");
export const OAuthTokenRequest = z.object({
  code: z.string().min(16).max(128),
  codeVerifier: z.string().regex(/^[A-Za-z0-9._~-]{43,128}$/, "Invalid code verifier"),
  device: DeviceInfo,
});
export const AppCodeRequest = z.object({ codeChallenge, redirectUri: z.string().min(1).max(512), state: oauthState });
export const HandoffExchangeRequest = z.object({ code: z.string().min(16).max(128) });
export const MfaVerifyRequest = z.discriminatedUnion("method", [
  z.object({ method: z.literal("totp"), mfaToken: z.string().min(1).max(256), code: sixDigitCode, device: DeviceInfo }),
  z.object({ method: z.literal("recovery_code"), mfaToken: z.string().min(1).max(256), code: recoveryCodeText, device: DeviceInfo }),
  z.object({ method: z.literal("email"), mfaToken: z.string().min(1).max(256), code: sixDigitCode, device: DeviceInfo }),
]);
export const MfaEmailRequest = z.object({ mfaToken: z.string().min(1).max(256) });
export const TotpCodeRequest = z.object({ code: sixDigitCode });
export const RecoveryCodesRequest = z.object({ code: z.union([sixDigitCode, recoveryCodeText], "Enter a 6-digit code or a recovery code") });
export const PasskeyLoginOptionsRequest = z.object({ email: email.optional() });
/** What the development passkey page sends in place of a WebAuthn answer. */
const devCredential = z.looseObject({ credentialId: z.string().min(16).max(256), secret: z.string().min(16).max(256) });
export const PasskeyLoginVerifyRequest = z.object({ challengeId: id, response: devCredential, device: DeviceInfo });
export const PasskeyRegisterVerifyRequest = z.object({ challengeId: id, response: devCredential, name: z.string().trim().min(1).max(80) });
export const PasskeyRename = z.object({ name: z.string().trim().min(1).max(80) });
export const ChangePasswordRequest = z.object({ currentPassword: password.optional(), newPassword: password });
export const ChangeEmailRequest = z.object({ newEmail: email, password: password.optional() });
export const VerifyCodeRequest = z.object({ code: sixDigitCode });
export const DeleteAccountRequest = z
  .object({ password: password.optional(), code: sixDigitCode.optional() })
  .refine((v) => v.password !== undefined || v.code !== undefined, "Provide your password or the code we emailed you");
export const FavouritesQuery = z.object({ workspaceId: id.optional() });
