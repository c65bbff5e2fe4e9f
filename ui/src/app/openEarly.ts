// A signed-in start asks for the same things in a row: the workspace list, then the last
// workspace's items. Both begin here as soon as the session is unlocked, while the screens that
// show them are still being read and drawn; the screens then find them under way or done.
import type { QueryClient } from "@tanstack/react-query";
import { getServices, lastUserId } from "../account/session";
import { useSessionStore, type SessionState } from "../account/sessionStore";
import { getWorkspaceStore } from "../sync/workspaceStores";
import { chooseWorkspace, readLastWorkspace } from "./workspaceChoice";

/** The code that fetches the workspace list, the first thing a signed-in start asks for once unlocked. */
const readWorkspaceData = () => Promise.all([import("../workspace/workspaces/queries"), import("../workspace/workspaces/workspaceData")]);

/**
 * The code of the screens a signed-in start may show, home and the workspace, with the
 * list's code, so that it is there when the session unlocks rather than asked for then.
 */
export const readSignedInScreens = (): Promise<unknown> =>
  Promise.all([readWorkspaceData(), import("./HomeRedirect"), import("./WorkspaceRoute")]);

const unlockedUser = (s: SessionState): string | null =>
  s.status === "signedIn" && s.encryption === "unlocked" ? (s.user?.id ?? null) : null;

/**
 * Fetches the workspace list into the cache the screens read, and loads the store of the
 * workspace home will open when that is the one the user had open last. Runs once for each user
 * who becomes signed in and unlocked; answers the unsubscribe.
 */
export function openWorkbenchEarly(queryClient: QueryClient): () => void {
  // A restart of the last user reads the list from this device's copies first thing: its code too,
  // and when the start opens at their last workspace, the code of its screen.
  const last = lastUserId();
  if (last) void (readLastWorkspace(last) ? readSignedInScreens() : readWorkspaceData()).catch(() => undefined);
  let startedFor: string | null = null;
  const follow = (state: SessionState) => {
    const userId = unlockedUser(state);
    if (userId === startedFor) return;
    startedFor = userId;
    if (userId) void openFor(queryClient, userId).catch(() => undefined);
  };
  follow(useSessionStore.getState());
  return useSessionStore.subscribe(follow);
}

async function openFor(queryClient: QueryClient, userId: string): Promise<void> {
  const [{ workspaceQueryKeys, workspaceServicesOf }, { fetchWorkspaceList, workspaceListFromCopies }] = await readWorkspaceData();
  const services = workspaceServicesOf(getServices());
  const key = workspaceQueryKeys.list(userId);
  const stillUnlocked = () => unlockedUser(useSessionStore.getState()) === userId;
  const fetchList = () => queryClient.fetchQuery({ queryKey: key, queryFn: () => fetchWorkspaceList(services, userId) });
  const last = readLastWorkspace(userId);
  // A restart shows the workspace from this device's copies while the service is asked, when
  // those copies can open the one home would open; the list marked stale is fetched over it.
  if (last !== null && queryClient.getQueryData(key) === undefined) {
    const copy = await workspaceListFromCopies(services, userId).catch(() => null);
    if (copy && stillUnlocked() && queryClient.getQueryData(key) === undefined && chooseWorkspace(copy, last) === last) {
      queryClient.setQueryData(key, copy, { updatedAt: 0 });
      void fetchList().catch(() => undefined);
      await openStore(userId, last, stillUnlocked);
      return;
    }
  }
  const list = await fetchList();
  // Only while the same user is still there, and only the workspace home opens without a link
  // waiting (a link may send home to another; the store loaded here then waits for its turn).
  if (!stillUnlocked() || last === null || chooseWorkspace(list, last) !== last) return;
  await openStore(userId, last, stillUnlocked);
}

async function openStore(userId: string, workspaceId: string, stillUnlocked: () => boolean): Promise<void> {
  // The store's load keeps the page busy for a large workspace: the screens' code comes first, so
  // that the workbench can be drawn and show the first rows while the rest is read.
  await readSignedInScreens();
  if (stillUnlocked()) getWorkspaceStore(workspaceId, userId);
}
