import type { Theme } from "../shared/settings/theme";
import { getServices } from "./session";
import { useSessionStore } from "./sessionStore";

/**
 * Tells the account of a theme chosen on this device; the answer becomes the session's user.
 * A failure is ignored: the device keeps the new theme, the account the old one until the next
 * change that reaches it.
 */
export async function sendThemePreference(theme: Theme): Promise<void> {
  const userId = useSessionStore.getState().user?.id;
  if (!userId) return;
  try {
    const user = await getServices().api.me.update({ preferences: { theme } });
    // Not for a session that has changed hands meanwhile.
    if (useSessionStore.getState().user?.id === user.id) useSessionStore.setState({ user });
  } catch {
    // see above
  }
}
