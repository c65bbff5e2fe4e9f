/** Where this device keeps the id of the user who was signed in last. */
export const LAST_USER_KEY = "vl.lastUser";

/** The user who was signed in last on this device, if any. */
export function lastUserId(): string | null {
  try {
    return localStorage.getItem(LAST_USER_KEY);
  } catch {
    return null;
  }
}
