import { sendSources, setResponseState } from "../send";
import type { HistoryEntry } from "../../sync/localStoreTypes";
import { historyEntryResult, historyEntryToRequest } from "./historyRoutines";

/** Opens an entry as a new draft tab showing its response; the tab's id, or null at the draft limit. */
export function openHistoryEntry(userId: string, workspaceId: string, entry: HistoryEntry): string | null {
  const tabId = sendSources().openDraft(userId, workspaceId, historyEntryToRequest(entry));
  if (tabId === null) return null;
  setResponseState(tabId, { status: "done", receivedAt: Date.parse(entry.createdAt), fromHistory: true, result: historyEntryResult(entry) });
  return tabId;
}
