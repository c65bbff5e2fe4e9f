// What the account and security settings check and show, apart from the service's answers.
import type { Platform, SessionList, User } from "../shared/api/records";
import { emailError, isCodeComplete, normaliseUsername, passwordRuleFailures } from "./fieldRules";

export interface PasswordForm {
  hasPassword: boolean;
  current: string;
  next: string;
  confirmation: string;
  email: string;
}

/** "Change password" (or "Set password") can be pressed. */
export function passwordFormReady(form: PasswordForm): boolean {
  return (
    (!form.hasPassword || form.current !== "") &&
    passwordRuleFailures(form.next, form.email).length === 0 &&
    form.confirmation === form.next &&
    form.next !== form.current
  );
}

export const confirmationMismatch = (next: string, confirmation: string) => confirmation !== "" && confirmation !== next;

export const normaliseEmail = (email: string) => email.trim().toLowerCase();

/** "Send code" of the e-mail change can be pressed. */
export function emailChangeReady(form: { newEmail: string; password: string; user: Pick<User, "email" | "hasPassword"> }): boolean {
  const next = normaliseEmail(form.newEmail);
  return emailError(next) === null && next !== normaliseEmail(form.user.email) && (!form.user.hasPassword || form.password !== "");
}

export const DELETE_WORD = "DELETE";

/** "Delete account" can be pressed: the word exactly, and the password or a whole code. */
export function deleteReady(form: { confirmText: string; hasPassword: boolean; password: string; code: string }): boolean {
  if (form.confirmText !== DELETE_WORD) return false;
  return form.hasPassword ? form.password !== "" : isCodeComplete(form.code);
}

const RECOVERY_CODE = /^[a-z2-7]{4}-[a-z2-7]{4}$/;

/** An authenticator code or a recovery code as the service takes it, or null when it is neither. */
export function secondFactorCode(typed: string): string | null {
  const code = typed.trim().toLowerCase();
  return isCodeComplete(code) || RECOVERY_CODE.test(code) ? code : null;
}

/** Only an image travels in a data URL to the QR code's `img`; anything else is left out. */
export const isImageDataUrl = (url: string) => /^data:image\/[a-z0-9.+-]+(;[a-z0-9=.+-]+)*(;base64)?,/i.test(url);

export const RECOVERY_CODES_FILE_NAME = "velloran-recovery-codes.txt";

export function recoveryCodesFile(codes: readonly string[]): string {
  return `Velloran recovery codes\nEach code works once.\n\n${codes.map((code) => `${code}\n`).join("")}`;
}

const DATE = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "short", day: "numeric" });

/** A date of the passkey and session lists; a missing one reads "Never". */
export function listDate(iso: string | null | undefined): string {
  if (!iso) return "Never";
  const at = new Date(iso);
  return Number.isNaN(at.getTime()) ? "Never" : DATE.format(at);
}

export type AccountSession = SessionList["sessions"][number];

const PLATFORM_LABELS: Record<Platform, string> = {
  macos: "macOS",
  windows: "Windows",
  linux: "Linux",
  ios: "iOS",
  android: "Android",
  web: "Browser",
};

export const platformLabel = (platform: Platform) => PLATFORM_LABELS[platform];

/** The current session first, then the most recently used. */
export function orderSessions(sessions: readonly AccountSession[]): AccountSession[] {
  const used = (s: AccountSession) => Date.parse(s.lastUsedAt) || 0;
  return [...sessions].sort((a, b) => Number(b.current) - Number(a.current) || used(b) - used(a));
}

export type SessionIcon = "browser" | "phone" | "laptop" | "desktop";

export function sessionIcon(session: AccountSession): SessionIcon {
  if (session.web) return "browser";
  const { platform } = session.device;
  if (platform === "ios" || platform === "android") return "phone";
  return platform === "macos" ? "laptop" : "desktop";
}

export function sessionLine(session: AccountSession): string {
  const { platform, appVersion } = session.device;
  const version = platform === "web" ? "" : ` · v${appVersion}`;
  return `${platformLabel(platform)}${version} · Last active ${listDate(session.lastUsedAt)} · Signed in ${listDate(session.createdAt)}`;
}

export const othersSignedOutText = (n: number) =>
  `${n} other ${n === 1 ? "session" : "sessions"} will be signed out. This device stays signed in.`;

export interface ProfileFields {
  firstName: string;
  lastName: string;
  username: string;
}

/** The profile fields that differ from the user's, as they are sent. */
export function profileChanges(fields: ProfileFields, user: Pick<User, "firstName" | "lastName" | "username">): Partial<ProfileFields> {
  const changes: Partial<ProfileFields> = {};
  const firstName = fields.firstName.trim();
  const lastName = fields.lastName.trim();
  const username = normaliseUsername(fields.username);
  if (firstName !== user.firstName) changes.firstName = firstName;
  if (lastName !== user.lastName) changes.lastName = lastName;
  if (username !== user.username) changes.username = username;
  return changes;
}
