// The records the service answers with. Every answer is checked against its record before a caller
// sees it: unknown keys are dropped and nothing is coerced.
import { z } from "zod";
import { Envelope, UploadEnvelope } from "../records/envelope";
import { UserKeyMaterial } from "../records/keyMaterial";

export { Envelope, UploadEnvelope, UserKeyMaterial };

export const Id = z.string().regex(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/, "Invalid id");
export const Timestamp = z.iso.datetime({ offset: true });

export const WorkspaceRole = z.enum(["viewer", "editor", "admin", "owner"]);
export type WorkspaceRole = z.infer<typeof WorkspaceRole>;
export const AssignableRole = z.enum(["admin", "editor", "viewer"]);
export type AssignableRole = z.infer<typeof AssignableRole>;
export const MemberStatus = z.enum(["active", "pending_key"]);
export const InviteStatus = z.enum(["pending", "accepted", "declined", "revoked"]);
export const Platform = z.enum(["macos", "windows", "linux", "ios", "android", "web"]);
export type Platform = z.infer<typeof Platform>;
export const Theme = z.enum(["dark", "light", "system"]);
export const ItemType = z.enum(["collection", "folder", "request", "example", "environment"]);
export type ItemType = z.infer<typeof ItemType>;
export const UserStatus = z.enum(["active", "pending_verification", "disabled"]);
export const MfaMethod = z.enum(["totp", "recovery_code", "email"]);
export type MfaMethod = z.infer<typeof MfaMethod>;
export const ClientKind = z.enum(["desktop", "mobile", "web"]);
export const OAuthProvider = z.enum(["google", "github"]);
export type OAuthProvider = z.infer<typeof OAuthProvider>;

const Details = z.record(z.string(), z.unknown());

export const ApiErrorBody = z.object({
  error: z.object({ code: z.string(), message: z.string(), details: Details.optional() }),
});

export const User = z.object({
  id: Id,
  email: z.string(),
  username: z.string(),
  firstName: z.string(),
  lastName: z.string(),
  status: UserStatus,
  emailVerified: z.boolean(),
  hasPassword: z.boolean(),
  encryptionSetUp: z.boolean(),
  preferences: z.object({ theme: Theme }),
  mfa: z.object({ totpEnabled: z.boolean(), passkeyCount: z.int() }),
  createdAt: Timestamp,
});
export type User = z.infer<typeof User>;

export const AuthTokens = z.object({
  accessToken: z.string(),
  accessTokenExpiresAt: Timestamp,
  refreshToken: z.string(),
  refreshTokenExpiresAt: Timestamp,
});
export type AuthTokens = z.infer<typeof AuthTokens>;

export const Session = z.object({ user: User, tokens: AuthTokens });
export type Session = z.infer<typeof Session>;

export const MfaChallenge = z.object({ mfaRequired: z.literal(true), mfaToken: z.string(), methods: z.array(MfaMethod) });
export type MfaChallenge = z.infer<typeof MfaChallenge>;

export type LoginResult = Session | MfaChallenge;
/** A login answer with the key `mfaRequired` is a challenge; any other must be a session. */
export const LoginResult = z.unknown().transform((value, ctx): LoginResult => {
  const schema = typeof value === "object" && value !== null && "mfaRequired" in value ? MfaChallenge : Session;
  const parsed = schema.safeParse(value);
  if (parsed.success) return parsed.data;
  for (const issue of parsed.error.issues) ctx.issues.push({ code: "custom", message: issue.message, path: issue.path, input: value });
  return z.NEVER;
});

export const OtpSent = z.object({ email: z.string(), otpExpiresInSec: z.int(), resendAvailableInSec: z.int() });
export type OtpSent = z.infer<typeof OtpSent>;
export const ResendOtpResponse = z.object({ resendAvailableInSec: z.int() });
export type ResendOtpResponse = z.infer<typeof ResendOtpResponse>;
export const RefreshResponse = z.object({ tokens: AuthTokens });
export const UsernameAvailability = z.object({
  username: z.string(),
  available: z.boolean(),
  reason: z.enum(["invalid", "reserved", "taken"]).optional(),
});
export type UsernameAvailability = z.infer<typeof UsernameAvailability>;
export const RedirectResponse = z.object({ redirectTo: z.string() });
export const HandoffCode = z.object({ code: z.string() });
export const AccessTokenResponse = z.object({ accessToken: z.string(), accessTokenExpiresAt: Timestamp });
export const TotpSetup = z.object({ secret: z.string(), otpauthUrl: z.string(), qrDataUrl: z.string() });
export type TotpSetup = z.infer<typeof TotpSetup>;
export const RecoveryCodes = z.object({ recoveryCodes: z.array(z.string()).length(10) });
export type RecoveryCodes = z.infer<typeof RecoveryCodes>;
export const PasskeyChallenge = z.object({ challengeId: Id, options: Details });
export type PasskeyChallenge = z.infer<typeof PasskeyChallenge>;
export const Passkey = z.object({
  id: Id,
  name: z.string(),
  deviceType: z.enum(["singleDevice", "multiDevice"]),
  backedUp: z.boolean(),
  createdAt: Timestamp,
  lastUsedAt: Timestamp.nullable(),
});
export type Passkey = z.infer<typeof Passkey>;
export const PasskeyList = z.object({ passkeys: z.array(Passkey) });

const DeviceSummary = z.object({ id: z.string(), name: z.string(), platform: Platform, appVersion: z.string() });
export const SessionList = z.object({
  sessions: z.array(
    z.object({
      id: Id,
      device: DeviceSummary,
      web: z.boolean(),
      createdAt: Timestamp,
      lastUsedAt: Timestamp,
      current: z.boolean(),
    }),
  ),
});
export type SessionList = z.infer<typeof SessionList>;
export const DeviceList = z.object({
  devices: z.array(DeviceSummary.extend({ lastSeenAt: Timestamp, current: z.boolean() })),
});
export type DeviceList = z.infer<typeof DeviceList>;
export const EmailChangeSent = OtpSent;
export type EmailChangeSent = OtpSent;

export const WorkspaceKeyList = z.object({ keys: z.array(z.object({ keyVersion: z.int().min(1), sealedKey: z.string() })) });
export type WorkspaceKeyList = z.infer<typeof WorkspaceKeyList>;

export const Workspace = z.object({
  id: Id,
  name: Envelope,
  ownerId: Id,
  role: WorkspaceRole,
  memberStatus: MemberStatus,
  currentKeyVersion: z.int(),
  itemSeq: z.int(),
  createdAt: Timestamp,
  updatedAt: Timestamp,
});
export type Workspace = z.infer<typeof Workspace>;
export const WorkspaceList = z.object({ workspaces: z.array(Workspace) });

export const WorkspaceItem = z.object({
  id: Id,
  workspaceId: Id,
  type: ItemType,
  parentId: Id.nullable(),
  collectionId: Id.nullable(),
  sortKey: z.string(),
  payload: Envelope.nullable(),
  version: z.int(),
  seq: z.int(),
  deleted: z.boolean(),
  updatedAt: Timestamp,
  updatedBy: Id,
});
export type WorkspaceItem = z.infer<typeof WorkspaceItem>;
export const PullResponse = z.object({
  items: z.array(WorkspaceItem),
  nextSince: z.int(),
  hasMore: z.boolean(),
  workspaceSeq: z.int(),
});
export type PullResponse = z.infer<typeof PullResponse>;
export const PushResult = z.discriminatedUnion("status", [
  z.object({ status: z.literal("ok"), id: z.string(), item: WorkspaceItem }),
  z.object({ status: z.literal("conflict"), id: z.string(), current: WorkspaceItem }),
  z.object({ status: z.literal("error"), id: z.string(), code: z.string(), message: z.string() }),
]);
export type PushResult = z.infer<typeof PushResult>;
export const PushResponse = z.object({ results: z.array(PushResult), workspaceSeq: z.int() });
export type PushResponse = z.infer<typeof PushResponse>;

export const FavouriteList = z.object({
  favourites: z.array(z.object({ itemId: z.string(), workspaceId: z.string(), createdAt: Timestamp })),
});
export type FavouriteList = z.infer<typeof FavouriteList>;

const InvitedBy = z.object({ name: z.string(), email: z.string() });
export const Member = z.object({
  userId: Id,
  email: z.string(),
  name: z.string(),
  role: WorkspaceRole,
  status: MemberStatus,
  joinedAt: Timestamp,
  publicKey: z.string().nullable(),
});
export type Member = z.infer<typeof Member>;
export const MemberList = z.object({ members: z.array(Member) });
export const Invite = z.object({
  id: Id,
  workspaceId: Id,
  email: z.string(),
  role: AssignableRole,
  invitedBy: InvitedBy,
  status: InviteStatus,
  createdAt: Timestamp,
  expiresAt: Timestamp,
});
export type Invite = z.infer<typeof Invite>;
export const InviteList = z.object({ invites: z.array(Invite) });
export const MyInviteList = z.object({
  invites: z.array(
    z.object({ id: Id, workspaceId: Id, role: AssignableRole, invitedBy: InvitedBy, createdAt: Timestamp, expiresAt: Timestamp }),
  ),
});
export type MyInviteList = z.infer<typeof MyInviteList>;
