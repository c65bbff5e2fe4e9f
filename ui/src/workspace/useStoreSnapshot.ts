import { useCallback, useMemo, useSyncExternalStore } from "react";
import type { SyncItem, TreeNode } from "../sync/item";
import type { SyncSnapshot, WorkspaceStore } from "../sync/workspaceStore";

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

/** The same items in the same order (items are replaced, never changed in place). */
export const sameItems = (a: readonly unknown[], b: readonly unknown[]): boolean => a.length === b.length && a.every((value, i) => value === b[i]);

/** Reads `pick` of the store's snapshot, giving the previous array while it holds the same items. */
function itemsReader<T>(store: WorkspaceStore, pick: (snapshot: SyncSnapshot) => readonly T[]): () => readonly T[] {
  let last: { snapshot: SyncSnapshot; picked: readonly T[] } | null = null;
  return () => {
    const snapshot = store.getSnapshot();
    if (last?.snapshot === snapshot) return last.picked;
    const picked = pick(snapshot);
    last = { snapshot, picked: last && sameItems(last.picked, picked) ? last.picked : picked };
    return last.picked;
  };
}

/**
 * The items a view shows, picked from each snapshot by `pick`: the view renders again only when
 * one of them changed (or the pick changed), not on every edit elsewhere in the workspace.
 */
export function useStoreItems<T>(store: WorkspaceStore, pick: (snapshot: SyncSnapshot) => readonly T[]): readonly T[] {
  const read = useMemo(() => itemsReader(store, pick), [store, pick]);
  return useSyncExternalStore(store.subscribe, read);
}
