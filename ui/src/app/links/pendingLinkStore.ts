// The shared-item link that waits until the user can see it. It is kept in session storage too,
// so a reload of the page keeps it while a restart of the program does not.
import { create } from "zustand";
// The seam itself, not the workspaces module: that is read only when a workspace opens.
import { connectPendingLinks, type PendingLink } from "../../workspace/workspaces/pendingLink";
import { openLinkedTab } from "./openLinkedTab";

export const PENDING_LINK_KEY = "vl.pendingLink";

function readStored(): PendingLink | null {
  try {
    const text = sessionStorage.getItem(PENDING_LINK_KEY);
    if (text === null) return null;
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null) return null;
    const { workspaceId, itemId } = value as Record<string, unknown>;
    return typeof workspaceId === "string" && typeof itemId === "string" ? { workspaceId, itemId } : null;
  } catch {
    return null;
  }
}

interface PendingLinkState {
  link: PendingLink | null;
}

export const usePendingLinkStore = create<PendingLinkState>(() => ({ link: readStored() }));

export function setPendingLink(link: PendingLink | null): void {
  usePendingLinkStore.setState({ link: link && { workspaceId: link.workspaceId, itemId: link.itemId } });
  try {
    if (link) sessionStorage.setItem(PENDING_LINK_KEY, JSON.stringify({ workspaceId: link.workspaceId, itemId: link.itemId }));
    else sessionStorage.removeItem(PENDING_LINK_KEY);
  } catch {
    // Without storage the link still waits in memory.
  }
}

// The home route and the workbench read the link through the workspaces module.
connectPendingLinks({
  current: () => usePendingLinkStore.getState().link,
  clear: () => setPendingLink(null),
  subscribe: (listener) => usePendingLinkStore.subscribe(listener),
  openTab: openLinkedTab,
});
