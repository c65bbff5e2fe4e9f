// The one sync engine of each open workspace, keyed by workspace id, made with the session's
// service client, the program's key ring and the user's local store.
import { keyRing as programKeyRing } from "../crypto/keyRing";
import { openStores } from "./openWorkspaceStores";
import { WorkspaceStore } from "./workspaceStore";

export { configureWorkspaceStores, disposeAllWorkspaceStores, type WorkspaceStoreServices } from "./openWorkspaceStores";

/** The workspace's store, made and loading on first use (a failed first load shows in its snapshot). */
export function getWorkspaceStore(workspaceId: string, userId: string): WorkspaceStore {
  const { services, stores } = openStores;
  const existing = stores.get(workspaceId);
  if (existing) return existing;
  if (!services) throw new Error("Workspace stores are not configured");
  const store = new WorkspaceStore({
    workspaceId,
    userId,
    api: services.api,
    keyRing: services.keyRing ?? programKeyRing,
    persistence: services.persistenceFor(userId),
    retryEvents: services.retryEvents,
  });
  stores.set(workspaceId, store);
  void store.load().catch(() => undefined);
  return store;
}

export function disposeWorkspaceStore(workspaceId: string): void {
  openStores.stores.get(workspaceId)?.dispose();
  openStores.stores.delete(workspaceId);
}
