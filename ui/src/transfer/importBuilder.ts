// What every importer but the own format's builds on: the result records, the small value
// routines, and `ImportBuilder`, which validates each new item, links it to its parent and gives
// it a sort key after its imported siblings.
import type { ItemType } from "../shared/records/enums";
import { validatePayload, type ItemPayload } from "../shared/records/payloadSchemas";
import type { KeyValueRow, VariableRow } from "../shared/records/rows";
import { newId } from "../shared/variables/ids";
import { MAX_FOLDER_DEPTH } from "../sync/item";
import { keyBetween } from "../sync/sortKeys";

export class ImportError extends Error {
  override name = "ImportError";
}

export type ImportKind = "collection" | "environment" | "request" | "workspace";

export interface ImportedItem {
  id: string;
  type: ItemType;
  /** The new id of the parent, null at the top level. */
  parentId: string | null;
  /** The place among the imported siblings; the workspace gives fresh keys on creation. */
  sortKey: string;
  payload: ItemPayload;
}

export interface ImportResult {
  kind: ImportKind;
  name: string;
  /** Parents always before their children. */
  items: ImportedItem[];
  /** Each text once, in the order of first occurrence. */
  warnings: string[];
}

/** An import's items, and the requests and environments among them. */
export interface ItemCounts {
  items: number;
  requests: number;
  environments: number;
}

/**
 * The items of an import kept by the worker that read its file until they are imported (the
 * result the page has lists none).
 */
export interface HeldItems {
  counts: ItemCounts;
  /** The items in their order, a slice at a time. */
  slices(): AsyncIterable<readonly ImportedItem[]>;
}

export function countItems(items: readonly ImportedItem[]): ItemCounts {
  let requests = 0;
  let environments = 0;
  for (const item of items) {
    if (item.type === "request") requests++;
    else if (item.type === "environment") environments++;
  }
  return { items: items.length, requests, environments };
}

const NAME_LIMIT = 200;
const DESCRIPTION_LIMIT = 10_000;

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Text as it is; numbers and booleans as their text; null or absent as ""; anything else as compact JSON. */
export function toText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  if (value === null || value === undefined) return "";
  return JSON.stringify(value) ?? "";
}

/** The trimmed text, or the fallback when that is empty; at most 200 characters. */
export function itemName(value: unknown, fallback: string): string {
  const name = typeof value === "string" ? value.trim() : "";
  return (name || fallback).slice(0, NAME_LIMIT);
}

/** A description: the text, or the `content` of a description object; at most 10,000 characters. */
export function descriptionText(value: unknown): string {
  return toText(isObject(value) ? value.content : value).slice(0, DESCRIPTION_LIMIT);
}

export function newRow(key: string, value: string, enabled = true, description = ""): KeyValueRow {
  return { id: newId(), key, value, description, enabled };
}

export function newVariableRow(
  key: string,
  value: string,
  { enabled = true, secret = false, description = "" }: { enabled?: boolean; secret?: boolean; description?: string } = {},
): VariableRow {
  return { id: newId(), key, value, description, enabled, secret };
}

export function parseJsonText(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new ImportError("The file is not valid JSON.");
  }
}

/** An importer's input: a text to parse, or a document already parsed. */
export function readDocument(input: unknown): unknown {
  return typeof input === "string" ? parseJsonText(input) : input;
}

export class ImportBuilder {
  readonly items: ImportedItem[] = [];
  private readonly warningSet = new Set<string>();
  private readonly lastKey = new Map<string | null, string>();
  private readonly depth = new Map<string, number>();
  /** The skipped-item warning of the last refused item. */
  lastRefusal: string | null = null;

  get warnings(): string[] {
    return [...this.warningSet];
  }

  warn(text: string): void {
    this.warningSet.add(text);
  }

  /** Folders on the path from the top level down to and including the parent (0 at the top). */
  folderDepthUnder(parentId: string | null): number {
    return parentId === null ? 0 : (this.depth.get(parentId) ?? 0);
  }

  canNestFolder(parentId: string | null): boolean {
    return this.folderDepthUnder(parentId) < MAX_FOLDER_DEPTH;
  }

  /** Validates and adds an item last under its parent; gives its new id, or null when it was refused. */
  add(type: ItemType, parentId: string | null, payload: unknown, label = "item"): string | null {
    const checked = validatePayload(type, payload);
    if (!checked.ok) {
      const issue = checked.issues[0];
      const detail = issue ? [issue.path.join("."), issue.message].filter(Boolean).join(" ") : "invalid";
      this.lastRefusal = `Skipped ${type} "${label}": ${detail}.`;
      this.warn(this.lastRefusal);
      return null;
    }
    const id = newId();
    const sortKey = keyBetween(this.lastKey.get(parentId) ?? null, null);
    this.lastKey.set(parentId, sortKey);
    this.depth.set(id, this.folderDepthUnder(parentId) + (type === "folder" ? 1 : 0));
    this.items.push({ id, type, parentId, sortKey, payload: checked.value });
    return id;
  }

  result(kind: ImportKind, name: string): ImportResult {
    return { kind, name, items: this.items, warnings: this.warnings };
  }
}
