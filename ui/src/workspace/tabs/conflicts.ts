// A conflict reported by the sync engine, brought to the user: the item's tab opens marked in
// conflict, holding the user's version as its draft, so "Keep mine" writes that version back and
// nothing the user made is dropped because no tab of the item was open.
import type { SyncConflict } from "../../sync/workspaceStore";
import { TAB_ITEM_TYPES } from "./tabInfo";
import { tabActions, useTabStore } from "./tabStore";

/** Gives the name of the item when its tab was opened for the conflict, else null. */
export function takeConflict(userId: string, workspaceId: string, conflict: SyncConflict): string | null {
  const { id, local, current } = conflict;
  if (!TAB_ITEM_TYPES.includes(current.type)) return null;
  const { byWorkspace, drafts } = useTabStore.getState();
  const wasOpen = byWorkspace[workspaceId]?.open.includes(id) ?? false;
  // A draft already in the tab is newer than the version sent; otherwise the version sent is the draft.
  const mine = local && !local.deleted ? local.payload : null;
  if (!(id in drafts) && mine) tabActions.setDraft(id, mine);
  tabActions.markConflict(id, true);
  if (wasOpen || current.deleted || !mine) return null;
  tabActions.open(userId, workspaceId, id);
  const name = (mine as { name?: unknown }).name;
  return typeof name === "string" ? name : "";
}
