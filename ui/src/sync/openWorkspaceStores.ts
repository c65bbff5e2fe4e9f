// The workspace stores open now and what new ones are made with. Kept apart from the stores' own
// code, so that start-up can hand the services in, and a sign-out close the stores, without
// reading that code before a workspace is opened.
import type { WorkspaceKeys } from "../crypto/envelope";
import { whenClosing } from "../platform/beforeClose";
import type { ApiClient } from "../shared/api/client";
import type { Persistence } from "./localStoreTypes";
import type { RetryEvents, WorkspaceStore } from "./workspaceStore";

export interface WorkspaceStoreServices {
  api: Pick<ApiClient, "items">;
  keyRing?: WorkspaceKeys;
  /** The local-store persistence of a user, or null for none. */
  persistenceFor: (userId: string) => Persistence | null;
  retryEvents: RetryEvents | null;
}

export const openStores: { services: WorkspaceStoreServices | null; stores: Map<string, WorkspaceStore> } = {
  services: null,
  stores: new Map(),
};

/** Hands in what new stores are made with; called once the session's services exist. */
export function configureWorkspaceStores(given: WorkspaceStoreServices): void {
  openStores.services = given;
  // An edit made offline is kept only by its outbox row, whose write (sealed, then sent to the
  // host) can still be on its way when the window closes: the window waits for it.
  whenClosing(whenStoresPersisted);
}

/** Resolves once the local-store writes every open store has queued are done. */
async function whenStoresPersisted(): Promise<void> {
  await Promise.all([...openStores.stores.values()].map((store) => store.whenPersisted()));
}

export function disposeAllWorkspaceStores(): void {
  for (const store of openStores.stores.values()) store.dispose();
  openStores.stores.clear();
}
