// What the search knows of each collection, folder and request of the workspace.
import type { SyncItem } from "../../sync/item";
import { urlTokenText } from "./tokenize";

export type SearchKind = "collection" | "folder" | "request";

export interface SearchEntry {
  id: string;
  kind: SearchKind;
  name: string;
  /** Upper case; "" for collections and folders. */
  method: string;
  url: string;
  urlTokens: string;
  /** The collection the item is in; a collection's own name. */
  collectionName: string;
  /** Names of the folders between the collection and the item, outermost first, joined by " / ". */
  folderPath: string;
}

export type SearchItems = ReadonlyMap<string, SyncItem>;

const SEARCHED: ReadonlySet<string> = new Set<SearchKind>(["collection", "folder", "request"]);

function payloadText(item: SyncItem, field: "name" | "method" | "url"): string {
  const value = (item.payload as Record<string, unknown> | null)?.[field];
  return typeof value === "string" ? value : "";
}

interface Location {
  collectionName: string;
  folderPath: string;
}

/**
 * The location of everything directly below each parent, worked out once per parent. A walk ends
 * at a collection (the location), or without one at a missing or deleted parent or at a parent
 * already on the walk.
 */
function locator(items: SearchItems) {
  const known = new Map<string, Location | null>();
  return (start: SyncItem): Location | null => {
    // Most parents are met again: their location is known.
    const parentLocation = start.parentId === null ? undefined : known.get(start.parentId);
    if (parentLocation !== undefined) return parentLocation;
    const chain: SyncItem[] = [];
    const seen = new Set<string>([start.id]);
    let parentId = start.parentId;
    let found: Location | null = null;
    for (;;) {
      if (parentId === null) break;
      if (known.has(parentId)) {
        found = known.get(parentId)!;
        break;
      }
      const parent = items.get(parentId);
      if (!parent || parent.deleted || seen.has(parentId)) break;
      seen.add(parentId);
      if (parent.type === "collection") {
        found = { collectionName: payloadText(parent, "name"), folderPath: "" };
        known.set(parent.id, found);
        break;
      }
      chain.push(parent);
      parentId = parent.parentId;
    }
    // Down again, each parent's location from the one above it.
    for (let i = chain.length - 1; i >= 0; i -= 1) {
      const parent = chain[i]!;
      if (found && parent.type === "folder") {
        const name = payloadText(parent, "name");
        found = { collectionName: found.collectionName, folderPath: found.folderPath ? `${found.folderPath} / ${name}` : name };
      }
      known.set(parent.id, found);
    }
    return found;
  };
}

/** An entry made before, still right for the item record and its location, or nothing. */
export type EntryReuse = (item: SyncItem, collectionName: string, folderPath: string) => SearchEntry | undefined;

export function buildSearchEntries(items: SearchItems, reuse?: EntryReuse): SearchEntry[] {
  const entryOf = searchEntryMaker(items, reuse);
  const entries: SearchEntry[] = [];
  for (const item of items.values()) {
    const entry = entryOf(item);
    if (entry) entries.push(entry);
  }
  return entries;
}

/** Makes the entries of the items' records, one record at a time: nothing for one that gets none. */
export function searchEntryMaker(items: SearchItems, reuse?: EntryReuse): (item: SyncItem) => SearchEntry | undefined {
  const locate = locator(items);
  // Many requests share a URL: its words are worked out once.
  const urlTokens = new Map<string, string>();
  return (item) => {
    if (item.deleted || !item.payload || !SEARCHED.has(item.type)) return undefined;
    const kind = item.type as SearchKind;
    const name = payloadText(item, "name");
    if (kind === "collection") return reuse?.(item, name, "") ?? { id: item.id, kind, name, method: "", url: "", urlTokens: "", collectionName: name, folderPath: "" };
    const location = locate(item);
    if (!location) return undefined;
    const kept = reuse?.(item, location.collectionName, location.folderPath);
    if (kept) return kept;
    const url = kind === "request" ? payloadText(item, "url") : "";
    let tokens = urlTokens.get(url);
    if (tokens === undefined) urlTokens.set(url, (tokens = urlTokenText(url)));
    return {
      id: item.id,
      kind,
      name,
      method: kind === "request" ? payloadText(item, "method").toUpperCase() || "GET" : "",
      url,
      urlTokens: tokens,
      collectionName: location.collectionName,
      folderPath: location.folderPath,
    };
  };
}

/** Whether two entries of one id differ in what the index holds. */
export function entryChanged(a: SearchEntry, b: SearchEntry): boolean {
  return (
    a.kind !== b.kind ||
    a.name !== b.name ||
    a.method !== b.method ||
    a.url !== b.url ||
    a.collectionName !== b.collectionName ||
    a.folderPath !== b.folderPath
  );
}
