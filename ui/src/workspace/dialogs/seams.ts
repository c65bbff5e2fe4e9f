// Where the save dialog meets the tabs and sending: one function each, so taking in the real
// ones is an edit of this file alone.
import type { RequestPayload } from "../../shared/records/requestPayload";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { openItemTab, useTabStandIn } from "../tree/seams";

export const isDraftTab = (tabId: string) => tabId.startsWith("draft:");

/** The request a tab holds now: a draft's own, else the saved request's payload. */
export function tabRequestPayload(store: WorkspaceStore, tabId: string): RequestPayload | null {
  if (isDraftTab(tabId)) return useTabStandIn.getState().drafts[tabId] ?? null;
  const item = store.get(tabId);
  return item?.type === "request" && item.payload ? (item.payload as RequestPayload) : null;
}

/** The draft tab becomes the tab of the item it was saved as. */
export function convertDraftTab(userId: string, workspaceId: string, draftId: string, itemId: string): void {
  useTabStandIn.setState((s) => {
    const { [draftId]: _saved, ...drafts } = s.drafts;
    return { open: s.open.map((id) => (id === draftId ? itemId : id)), active: s.active === draftId ? itemId : s.active, drafts };
  });
  if (!useTabStandIn.getState().open.includes(itemId)) openItemTab(userId, workspaceId, itemId);
}

/** The last response of the draft tab moves to its new item. */
export function moveTabResponse(_fromTabId: string, _toItemId: string): void {}

export { openItemTab };
