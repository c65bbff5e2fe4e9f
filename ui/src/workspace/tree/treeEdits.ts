// Edits of the tree that can be refused: each gives a text to show instead of throwing.
import { validatePayload } from "../../shared/records/payloadSchemas";
import type { SyncItem } from "../../sync/item";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import type { ShowToast } from "../../shared/ui/Toast";

export const NAME_REFUSED = "Names are 1 to 200 characters.";

/** Renames the item when its record takes the name; else gives the reason and changes nothing. */
export function renameItem(store: WorkspaceStore, item: SyncItem, name: string): string | null {
  if (!item.payload || item.decodeError !== undefined) return "This item can't be renamed.";
  if (!validatePayload(item.type, { ...item.payload, name }).ok) return NAME_REFUSED;
  store.rename(item.id, name.trim());
  return null;
}

/** Runs an edit; an error it throws shows as a toast (danger) and the edit gives undefined. */
export function attempt<T>(toast: ShowToast, what: string, edit: () => T): T | undefined {
  try {
    return edit();
  } catch (error) {
    const reason = error instanceof Error && error.message ? error.message : "unknown error";
    toast(`${what}: ${reason}`, "danger");
    return undefined;
  }
}
