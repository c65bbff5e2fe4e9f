// The account settings' effects on the session: a user record from the service replaces the
// session's, and a deleted account signs out.
import type { User } from "../shared/api/records";
import type { Services } from "./services";
import { signOut } from "./session";
import { useSessionStore } from "./sessionStore";

/** The service's answer becomes the session's user, unless the session has changed hands meanwhile. */
export function replaceUser(user: User): void {
  if (useSessionStore.getState().user?.id === user.id) useSessionStore.setState({ user });
}

/** Fetches the user again after a change of two-factor or passkeys; a failure leaves the old record. */
export async function refreshUser(services: Services): Promise<void> {
  try {
    replaceUser(await services.api.me.get());
  } catch {
    // the next fetch brings it
  }
}

/** A new e-mail address: the session and this device's offline copy both take the new record. */
export async function takeChangedEmail(services: Services, user: User): Promise<void> {
  replaceUser(user);
  await services.offlineCache.rememberUser(user);
}

export async function deleteAccount(services: Services, proof: { password: string } | { code: string }): Promise<void> {
  await services.api.me.deleteAccount(proof);
  await signOut();
}
