// Where the save dialog meets the tabs and sending.
import type { RequestPayload } from "../../shared/records/requestPayload";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { moveResponseState } from "../send/responseStore";
import { requestPayloadForTab } from "../editing";
import { isDraftId, tabActions } from "../tabs";
import { openItemTab } from "../tree/seams";

export const isDraftTab = isDraftId;

/** The request a tab holds now: a draft's own, else the saved request's payload. */
export function tabRequestPayload(store: WorkspaceStore, tabId: string): RequestPayload | null {
  return requestPayloadForTab(store, tabId) ?? null;
}

/** The draft tab becomes the tab of the item it was saved as. */
export function convertDraftTab(userId: string, workspaceId: string, draftId: string, itemId: string): void {
  tabActions.convertDraft(userId, workspaceId, draftId, itemId);
}

/** The last response of the draft tab moves to its new item. */
export function moveTabResponse(fromTabId: string, toItemId: string): void {
  moveResponseState(fromTabId, toItemId);
}

export { openItemTab };
