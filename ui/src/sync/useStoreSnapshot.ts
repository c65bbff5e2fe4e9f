import { useCallback, useSyncExternalStore } from "react";
import type { SyncItem, TreeNode } from "./item";
import type { SyncSnapshot, WorkspaceStore } from "./workspaceStore";

/** Subscribes the view to the store and gives its current snapshot. */
export function useStoreSnapshot(store: WorkspaceStore): SyncSnapshot {
  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}

/**
 * One plain value of the store's snapshot: the view renders again only when that value changes,
 * not on every edit.
 */
export function useStoreValue<T extends string | number | boolean | null>(store: WorkspaceStore, select: (snapshot: SyncSnapshot) => T): T {
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const read = useCallback(() => select(store.getSnapshot()), [store]);
  return useSyncExternalStore(store.subscribe, read);
}

/** The store's tree: the view renders again only when a node in it changed, not on every change. */
export function useStoreTree(store: WorkspaceStore): readonly TreeNode[] {
  const read = useCallback(() => store.tree(), [store]);
  return useSyncExternalStore(store.subscribe, read);
}

/** One live item (undefined when missing or deleted): the view renders again only when that item changes. */
export function useStoreItem(store: WorkspaceStore, id: string): SyncItem | undefined {
  const read = useCallback(() => store.get(id), [store, id]);
  return useSyncExternalStore(store.subscribe, read);
}
