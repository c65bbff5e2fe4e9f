// Which favourites and recents the views list, from the workspace's items.
import type { SyncItem } from "../../sync/item";
import type { RequestPayload } from "../../shared/records/requestPayload";

type Items = ReadonlyMap<string, SyncItem>;

const byName = new Intl.Collator(undefined, { sensitivity: "base" });

export const itemName = (item: SyncItem): string => {
  const name = (item.payload as { name?: unknown } | null)?.name;
  return typeof name === "string" ? name : "";
};

const shown = (item: SyncItem | undefined, types: readonly string[]): item is SyncItem =>
  item !== undefined && !item.deleted && item.payload !== null && types.includes(item.type);

/** The items of these ids that still stand as one of the types, in the given order. */
export function listedItems(items: Items, ids: Iterable<string>, types: readonly string[]): SyncItem[] {
  return [...ids].map((id) => items.get(id)).filter((item) => shown(item, types));
}

export function sortedByName(list: SyncItem[]): SyncItem[] {
  return [...list].sort((a, b) => byName.compare(itemName(a), itemName(b)) || (a.id < b.id ? -1 : 1));
}

/** The favourite requests to list in the panel, by name. */
export function favouriteRequests(items: Items, ids: Iterable<string>): SyncItem[] {
  return sortedByName(listedItems(items, ids, ["request"]));
}

export const requestOf = (item: SyncItem) => item.payload as RequestPayload;

/** The names of the item's ancestors, outermost first, through non-deleted items. */
export function ancestorNames(items: Items, item: SyncItem): string[] {
  const names: string[] = [];
  const seen = new Set([item.id]);
  let parent = item.parentId === null ? undefined : items.get(item.parentId);
  while (parent && !parent.deleted && !seen.has(parent.id)) {
    seen.add(parent.id);
    names.unshift(itemName(parent));
    parent = parent.parentId === null ? undefined : items.get(parent.parentId);
  }
  return names;
}
