// Opening an item's tab and knowing which tab is active, for the favourites panel, the palette
// and the recents.
import { tabActions, tabSeams, useTabStore } from "../tabs";

/** Opens (or activates) the tab of an item. */
export function openItemTab(userId: string, workspaceId: string, itemId: string): void {
  tabActions.open(userId, workspaceId, itemId);
}

/** Opens the request's tab and sends it. */
export function openAndSendItemTab(userId: string, workspaceId: string, itemId: string): void {
  openItemTab(userId, workspaceId, itemId);
  tabSeams().sendTabRequest(itemId);
}

/** The id of the workspace's active tab, or null. */
export function useActiveTabId(workspaceId: string): string | null {
  return useTabStore((s) => s.byWorkspace[workspaceId]?.active ?? null);
}
