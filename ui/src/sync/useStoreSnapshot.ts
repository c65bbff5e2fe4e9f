import { useSyncExternalStore } from "react";
import type { SyncSnapshot, WorkspaceStore } from "./workspaceStore";

/** Subscribes the view to the store and gives its current snapshot. */
export function useStoreSnapshot(store: WorkspaceStore): SyncSnapshot {
  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}
