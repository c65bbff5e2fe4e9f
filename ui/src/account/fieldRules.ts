// What the account screens check before anything is sent.

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const EMAIL_MESSAGE = "Enter a valid email address";

/** The message for a typed e-mail address, or null when it passes. */
export function emailError(email: string): string | null {
  return EMAIL.test(email.trim()) ? null : EMAIL_MESSAGE;
}

export const RESERVED_USERNAMES: readonly string[] = [
  "admin",
  "administrator",
  "api",
  "velloran",
  "help",
  "me",
  "null",
  "root",
  "support",
  "system",
  "undefined",
];

export const normaliseUsername = (name: string) => name.trim().toLowerCase();

const USERNAME_RULES: readonly [(name: string) => boolean, string][] = [
  [(n) => n.length >= 3, "Username must be at least 3 characters"],
  [(n) => n.length <= 30, "Username must be at most 30 characters"],
  [(n) => /^[a-z]/.test(n), "Must start with a letter"],
  [(n) => /^[a-z0-9_.]*$/.test(n), "Use only letters, numbers, _ and ."],
  [(n) => !n.includes(".."), "Can't contain two dots in a row"],
  [(n) => !n.endsWith("."), "Can't end with a dot"],
  [(n) => /^[a-z](?:[a-z0-9_]|\.(?!\.))*[a-z0-9_]$/.test(n), "Invalid username"],
  [(n) => !RESERVED_USERNAMES.includes(n), "This username is reserved"],
];

/** The first username rule that fails, or null. */
export function usernameField(name: string): string | null {
  const normalised = normaliseUsername(name);
  for (const [passes, message] of USERNAME_RULES) if (!passes(normalised)) return message;
  return null;
}

export type PasswordRule = "min_length" | "max_length" | "letter" | "digit" | "not_email";

/** The failed password rules, in order; the password is acceptable when the list is empty. */
export function passwordRuleFailures(password: string, email?: string): PasswordRule[] {
  const failed: PasswordRule[] = [];
  if (password.length < 8) failed.push("min_length");
  if (password.length > 128) failed.push("max_length");
  if (!/\p{L}/u.test(password)) failed.push("letter");
  if (!/[0-9]/.test(password)) failed.push("digit");
  if (email !== undefined && password.trim().toLowerCase() === email.trim().toLowerCase()) failed.push("not_email");
  return failed;
}

/** The rules listed under a new password; the others block the form without a line. */
export const SHOWN_PASSWORD_RULES: readonly { id: PasswordRule; label: string }[] = [
  { id: "min_length", label: "At least 8 characters" },
  { id: "letter", label: "Contains a letter" },
  { id: "digit", label: "Contains a number" },
];

export const NAME_MAX = 50;
export const isCodeComplete = (code: string) => /^\d{6}$/.test(code);
