// Opening the shared-item link that waits for this workspace. The link itself is kept by the
// deep-link handling and the tab by the tab store; both reach this through `connectPendingLinks`.
import { useEffect, useSyncExternalStore } from "react";
import { ITEM_TYPES, type ItemType } from "../../shared/records/enums";
import { useToast } from "../../shared/ui/Toast";
import type { WorkspaceStore } from "../../sync/workspaceStore";

export interface PendingLink {
  workspaceId: string;
  itemId: string;
}

export interface PendingLinks {
  /** The waiting link, or null. */
  current(): PendingLink | null;
  clear(): void;
  subscribe(listener: () => void): () => void;
  /** Opens (and activates) the item's tab in the workspace. */
  openTab(userId: string, workspaceId: string, itemId: string): void;
}

const none: PendingLinks = { current: () => null, clear: () => undefined, subscribe: () => () => undefined, openTab: () => undefined };
let links: PendingLinks = none;

/** Hands in the link store and the tab opener; until then no link waits. */
export function connectPendingLinks(given: PendingLinks): void {
  links = given;
}

export const LINK_UNAVAILABLE = "This link's item was deleted or you don't have access to it";
// Every item type opens in a tab of its own.
const TAB_TYPES: readonly ItemType[] = ITEM_TYPES;

/**
 * Opens the link's item when the store has it, not deleted and decrypted, and it is of a tab
 * type; otherwise pulls once and tries again. Answers whether it opened.
 */
export async function openLinkedItem(store: Pick<WorkspaceStore, "get" | "pull">, itemId: string, open: (itemId: string) => void): Promise<boolean> {
  const tryOpen = () => {
    const item = store.get(itemId);
    if (!item || item.deleted || item.decodeError !== undefined || item.payload === null || !TAB_TYPES.includes(item.type)) return false;
    open(itemId);
    return true;
  };
  if (tryOpen()) return true;
  await store.pull();
  return tryOpen();
}

/** Once the workspace's store is loaded, opens the waiting link when it names this workspace, and drops it. */
export function useOpenPendingLink(store: WorkspaceStore, userId: string, workspaceId: string): void {
  const { toast } = useToast();
  const loaded = useSyncExternalStore(store.subscribe, () => store.getSnapshot().loaded);
  const link = useSyncExternalStore(links.subscribe, links.current);
  useEffect(() => {
    if (!loaded || !link || link.workspaceId !== workspaceId) return;
    links.clear();
    void openLinkedItem(store, link.itemId, (itemId) => links.openTab(userId, workspaceId, itemId)).then(
      (opened) => opened || toast(LINK_UNAVAILABLE, "warning"),
      () => toast(LINK_UNAVAILABLE, "warning"),
    );
  }, [store, userId, workspaceId, loaded, link, toast]);
}

const clearPendingLink = () => links.clear();

/** The waiting shared-item link, followed as it changes, and a way to drop it. */
export function usePendingLink(): { link: PendingLink | null; clear: () => void } {
  const link = useSyncExternalStore(links.subscribe, links.current);
  return { link, clear: clearPendingLink };
}
