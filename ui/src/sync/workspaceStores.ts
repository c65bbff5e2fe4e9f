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

/** Disposes and forgets the workspace's store; resolves once the local-store writes it had queued are done. */
export function disposeWorkspaceStore(workspaceId: string): Promise<void> {
  const store = openStores.stores.get(workspaceId);
  openStores.stores.delete(workspaceId);
  store?.dispose();
  return store?.whenPersisted() ?? Promise.resolve();
}
