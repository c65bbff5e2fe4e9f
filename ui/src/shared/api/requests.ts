// The bodies and queries the service accepts. The client sends them as its callers build them;
// the service validates them.
import type { KdfParams, PassphraseRewrap, RecoveryRewrap, UserKeySetup, WrappedKey } from "../records/keyMaterial";
import type { UploadEnvelope } from "../records/envelope";
import type { AssignableRole, ItemType, MfaMethod, Platform } from "./records";

export type { KdfParams, PassphraseRewrap, RecoveryRewrap, UserKeySetup, WrappedKey };

export interface DeviceInfo {
  deviceId: string;
  name: string;
  platform: Platform;
  appVersion: string;
}

export interface SignupRequest {
  email: string;
  password: string;
  username: string;
  firstName: string;
  lastName?: string;
}
export interface VerifySignupRequest {
  email: string;
  code: string;
  device: DeviceInfo;
  password?: string;
}
export interface ResendOtpRequest {
  email: string;
  purpose: "signup" | "password_reset";
}
export interface LoginRequest {
  email: string;
  password: string;
  device: DeviceInfo;
}
export interface RefreshRequest {
  refreshToken: string;
  deviceId: string;
}
export interface ResetPasswordRequest {
  email: string;
  code: string;
  newPassword: string;
}
export interface ProfileUpdate {
  firstName?: string;
  lastName?: string;
  username?: string;
  preferences?: { theme?: "dark" | "light" | "system" };
}
export interface KeyGrantsRequest {
  grants: { userId: string; keyVersion: number; sealedKey: string }[];
}
export interface CreateWorkspaceRequest {
  id: string;
  name: UploadEnvelope;
  keyGrant: { keyVersion: 1; sealedKey: string };
}
export interface RenameWorkspaceRequest {
  name: UploadEnvelope;
}
export interface InviteRequest {
  email: string;
  role: AssignableRole;
}
export type ItemOp =
  | {
      op: "upsert";
      id: string;
      type: ItemType;
      parentId: string | null;
      sortKey: string;
      payload: UploadEnvelope;
      baseVersion: number;
    }
  | { op: "delete"; id: string; baseVersion: number };
export interface OAuthStartRequest {
  client: "desktop" | "mobile" | "web";
  codeChallenge: string;
  state: string;
  redirectUri: string;
}
export interface OAuthTokenRequest {
  code: string;
  codeVerifier: string;
  device: DeviceInfo;
}
export interface AppCodeRequest {
  codeChallenge: string;
  redirectUri: string;
  state: string;
}
export interface MfaVerifyRequest {
  method: MfaMethod;
  mfaToken: string;
  code: string;
  device: DeviceInfo;
}
export interface PasskeyLoginVerifyRequest {
  challengeId: string;
  response: Record<string, unknown>;
  device: DeviceInfo;
}
export interface PasskeyRegisterVerifyRequest {
  challengeId: string;
  response: Record<string, unknown>;
  name: string;
}
export interface ChangePasswordRequest {
  currentPassword?: string;
  newPassword: string;
}
export interface ChangeEmailRequest {
  newEmail: string;
  password?: string;
}
export interface DeleteAccountRequest {
  password?: string;
  code?: string;
}
