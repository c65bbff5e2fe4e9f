// The one sync engine of each open workspace, keyed by workspace id, made with the session's
// service client, the program's key ring and the user's local store.
import { keyRing as programKeyRing } from "../crypto/keyRing";
import type { WorkspaceKeys } from "../crypto/envelope";
import type { ApiClient } from "../shared/api/client";
import type { Persistence } from "./localStoreTypes";
import { WorkspaceStore, type RetryEvents } from "./workspaceStore";

export interface WorkspaceStoreServices {
  api: Pick<ApiClient, "items">;
  keyRing?: WorkspaceKeys;
  /** The local-store persistence of a user, or null for none. */
  persistenceFor: (userId: string) => Persistence | null;
  retryEvents: RetryEvents | null;
}

let services: WorkspaceStoreServices | null = null;
const stores = new Map<string, WorkspaceStore>();

/** Hands in what new stores are made with; called once the session's services exist. */
export function configureWorkspaceStores(given: WorkspaceStoreServices): void {
  services = given;
}

/** The workspace's store, made and loading on first use (a failed first load shows in its snapshot). */
export function getWorkspaceStore(workspaceId: string, userId: string): WorkspaceStore {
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
  stores.get(workspaceId)?.dispose();
  stores.delete(workspaceId);
}

export function disposeAllWorkspaceStores(): void {
  for (const store of stores.values()) store.dispose();
  stores.clear();
}
