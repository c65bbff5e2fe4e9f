// What a tab shows of its item: kind, name and method.
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import type { RequestPayload } from "../../shared/records/requestPayload";
import type { ItemType } from "../../shared/records/enums";
import { isGlobalsTab, savedPayload, type EditingStore } from "../editing/editingState";
import { isDraftId } from "./tabStore";

export type TabKind = "draft" | "globals" | ItemType;

/** Item types that open in a tab. */
export const TAB_ITEM_TYPES: readonly ItemType[] = ["collection", "folder", "request", "example", "environment"];

export interface TabInfo {
  id: string;
  kind: TabKind;
  name: string;
  /** Requests and draft tabs. */
  method: string | null;
}

export function tabKind(store: Pick<EditingStore, "get">, tabId: string): TabKind | null {
  if (isDraftId(tabId)) return "draft";
  if (isGlobalsTab(tabId)) return "globals";
  return store.get(tabId)?.type ?? null;
}

/** The tab as the bar shows it, or null when it has no payload to show. */
export function tabInfo(store: EditingStore, tabId: string, drafts: Readonly<Record<string, ItemPayload>>): TabInfo | null {
  const kind = tabKind(store, tabId);
  const payload = drafts[tabId] ?? savedPayload(store, tabId);
  if (kind === null || !payload) return null;
  const name = typeof (payload as { name?: unknown }).name === "string" ? (payload as { name: string }).name : "";
  const method = kind === "draft" || kind === "request" ? (payload as RequestPayload).method : null;
  return { id: tabId, kind, name, method };
}

/** The word the conflict warning uses for the kind. */
export function kindNoun(kind: TabKind): string {
  switch (kind) {
    case "draft":
    case "request":
      return "request";
    case "globals":
      return "environment";
    case "collection":
    case "folder":
    case "example":
    case "environment":
      return kind;
    default: {
      const never: never = kind;
      return never;
    }
  }
}
