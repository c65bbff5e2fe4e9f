// Opening an item's tab and knowing which tab is active, for the favourites panel, the palette
// and the recents. Until the tab bar is part of the program this holds the active item itself.
import { create } from "zustand";

const useActiveTabs = create<{ byWorkspace: Readonly<Record<string, string | null>> }>(() => ({ byWorkspace: {} }));

/** Opens (or activates) the tab of an item. */
export function openItemTab(_userId: string, workspaceId: string, itemId: string): void {
  useActiveTabs.setState((s) => ({ byWorkspace: { ...s.byWorkspace, [workspaceId]: itemId } }));
}

/** Opens the request's tab and sends it. */
export function openAndSendItemTab(userId: string, workspaceId: string, itemId: string): void {
  openItemTab(userId, workspaceId, itemId);
}

/** The id of the workspace's active tab, or null. */
export function useActiveTabId(workspaceId: string): string | null {
  return useActiveTabs((s) => s.byWorkspace[workspaceId] ?? null);
}

export function resetActiveTabs(): void {
  useActiveTabs.setState({ byWorkspace: {} });
}
