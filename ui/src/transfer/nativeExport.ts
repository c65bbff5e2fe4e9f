// Our own export file: workspace items exactly as they are (a collection, an environment or a
// whole workspace), and how such a file becomes items to create again.
import "../shared/zodConfig";
import { z } from "zod";
import { EXPORT_FORMAT } from "../crypto/keyOps";
import { ITEM_TYPES, type ItemType } from "../shared/records/enums";
import { unitText } from "../shared/records/fields";
import { isExactRecord } from "../shared/records/exactRecord";
import { PAYLOAD_SCHEMAS, validatePayload, type ItemPayload } from "../shared/records/payloadSchemas";
import { newId } from "../shared/variables/ids";
import { ALLOWED_PARENTS, MAX_FOLDER_DEPTH } from "../sync/item";
import { compareKeys } from "../sync/sortKeys";
import { ImportError, isObject, itemName, type ImportedItem, type ImportResult } from "./importBuilder";

export { EXPORT_FORMAT };
export const EXPORT_VERSION = 1;
export const EXPORT_FILE_SUFFIX = ".velloran.json";
export const MAX_EXPORT_ITEMS = 100_000;

export const EXPORT_SCOPES = ["collection", "workspace"] as const;
export type ExportScope = (typeof EXPORT_SCOPES)[number];

export const NOT_A_VALID_EXPORT = "Not a valid Velloran export (version 1).";
export const ENCRYPTED_EXPORT = "This export is encrypted.";
export const EMPTY_EXPORT = "The export is empty.";
export const IMPOSSIBLE_PLACE = "Items in an impossible place (e.g. a request at the top level) were skipped.";
export const TOO_DEEP = `Folders nested more than ${MAX_FOLDER_DEPTH} deep were skipped.`;
export const FAILED_VALIDATION = "Items that failed validation were skipped.";
export const orphansSkipped = (count: number): string => `${count} item(s) without their parent were skipped.`;
export const duplicatesSkipped = (count: number): string => `${count} item(s) with an id used earlier in the file were skipped.`;

/** One item of an export: its place in the exporting workspace and its payload record. */
export interface ExportItem<P = unknown> {
  id: string;
  type: ItemType;
  parentId: string | null;
  sortKey: string;
  payload: P;
}

export interface NativeExport<P = unknown> {
  format: typeof EXPORT_FORMAT;
  version: typeof EXPORT_VERSION;
  exportedAt: string;
  appVersion: string;
  scope: ExportScope;
  name: string;
  items: ExportItem<P>[];
}

const ExportItemSchema = z.object({
  id: unitText(64, 1),
  type: z.enum(ITEM_TYPES),
  parentId: unitText(64, 1).nullable(),
  sortKey: unitText(256, 1),
  // Checked item by item on import, against the record of its type.
  payload: z.unknown(),
});

const NativeExportSchema = z.object({
  format: z.literal(EXPORT_FORMAT),
  version: z.literal(EXPORT_VERSION),
  exportedAt: z.string(),
  appVersion: unitText(64),
  scope: z.enum(EXPORT_SCOPES),
  name: unitText(200).default(""),
  items: z.array(ExportItemSchema).max(MAX_EXPORT_ITEMS),
});

export function isNativeExport(doc: unknown): boolean {
  return isObject(doc) && doc.format === EXPORT_FORMAT;
}

export function isEncryptedExport(doc: unknown): boolean {
  return isNativeExport(doc) && (doc as Record<string, unknown>).encrypted === true;
}

export function buildNativeExport<P>(options: {
  scope: ExportScope;
  name: string;
  appVersion: string;
  items: readonly ExportItem<P>[];
  now?: Date;
}): NativeExport<P> {
  return {
    format: EXPORT_FORMAT,
    version: EXPORT_VERSION,
    exportedAt: (options.now ?? new Date()).toISOString(),
    appVersion: options.appVersion,
    scope: options.scope,
    name: options.name,
    items: options.items.map(({ id, type, parentId, sortKey, payload }) => ({ id, type, parentId, sortKey, payload })),
  };
}

// Backslash, the eight other characters file systems refuse, and control characters (Cc).
// eslint-disable-next-line no-control-regex
const UNSAFE_NAME_CHARACTERS = /[\\/:*?"<>|\u0000-\u001f\u007f-\u009f]/g;
const FILE_NAME_LIMIT = 100;

/** A file name suggestion: unsafe characters as `_`, trimmed, at most 100 units, then the suffix. */
export function exportFileName(name: string, suffix: string): string {
  let base = name.replace(UNSAFE_NAME_CHARACTERS, "_").trim().slice(0, FILE_NAME_LIMIT);
  // Never end on half of a character the cut split.
  if (/[\ud800-\udbff]$/.test(base)) base = base.slice(0, -1);
  return (base || "export") + suffix;
}

type Placed = Pick<ExportItem, "id" | "parentId" | "sortKey">;

/** Sort keys compare as plain text (code units); array sorts are stable, so equal keys keep list order. */
const bySortKey = (a: Placed, b: Placed): number => compareKeys(a.sortKey, b.sortKey);

/** Items grouped under the parent `parentOf` gives, each group in sort-key order. */
function groupInOrder<T extends Placed>(items: readonly T[], parentOf: (item: T) => string | null): Map<string | null, T[]> {
  const groups = new Map<string | null, T[]>();
  for (const item of items) {
    const parentId = parentOf(item);
    const group = groups.get(parentId);
    if (group) group.push(item);
    else groups.set(parentId, [item]);
  }
  for (const group of groups.values()) group.sort(bySortKey);
  return groups;
}

/** Each parent's children in order, for walks over a whole list. */
export function childrenByParent<T extends Placed>(items: readonly T[]): Map<string | null, T[]> {
  return groupInOrder(items, (item) => item.parentId);
}

export function childrenInOrder<T extends Placed>(items: readonly T[], parentId: string | null): T[] {
  return items.filter((item) => item.parentId === parentId).sort(bySortKey);
}

/**
 * The items under `roots`, each followed by its children's subtrees in order (depth first).
 * Walked with an explicit stack and a set of visited ids, so neither a deep chain nor a parent
 * cycle can break it.
 */
function walk<T extends Placed>(groups: ReadonlyMap<string | null, readonly T[]>, roots: readonly T[]): T[] {
  const result: T[] = [];
  const seen = new Set<string>();
  const pending = [...roots].reverse();
  for (let item = pending.pop(); item; item = pending.pop()) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    result.push(item);
    const children = groups.get(item.id);
    if (children) for (let i = children.length - 1; i >= 0; i--) pending.push(children[i]!);
  }
  return result;
}

/** The item itself, then each child's subtree in order; empty when the id is not among the items. */
export function subtreeOf<T extends Placed>(items: readonly T[], id: string): T[] {
  const root = items.find((item) => item.id === id);
  return root ? walk(childrenByParent(items), [root]) : [];
}

/** Every top-level item in order, each followed by its subtree. */
export function forestOf<T extends Placed>(items: readonly T[]): T[] {
  const groups = childrenByParent(items);
  return walk(groups, groups.get(null) ?? []);
}

export interface OrderedExportItems<T> {
  /** Parents before their children, siblings in sort-key order. */
  ordered: T[];
  /** Items never reached from the top level (a missing parent, or a parent cycle), in file order. */
  orphans: T[];
  /** Items whose id an earlier item of the file already has, in file order. */
  duplicates: T[];
}

/**
 * Puts a file's items in tree order with one grouping pass and one walk. Ids name one item
 * each: a later item with an id already seen is set aside, so that no item is reached twice and
 * a repeated id cannot make the walk go round for ever.
 */
export function orderExportItems<T extends Placed>(items: readonly T[]): OrderedExportItems<T> {
  const ids = new Set<string>();
  const unique: T[] = [];
  const duplicates: T[] = [];
  for (const item of items) {
    if (ids.has(item.id)) {
      duplicates.push(item);
    } else {
      ids.add(item.id);
      unique.push(item);
    }
  }
  // Items whose parent is not in the file sit at the top level, but only real top-level items start the walk.
  const groups = groupInOrder(unique, (item) => (item.parentId !== null && ids.has(item.parentId) ? item.parentId : null));
  const roots = (groups.get(null) ?? []).filter((item) => item.parentId === null);
  const ordered = walk(groups, roots);
  const reached = new Set(ordered.map((item) => item.id));
  return { ordered, orphans: unique.filter((item) => !reached.has(item.id)), duplicates };
}

interface Imported {
  id: string;
  type: ItemType;
  depth: number;
}

/** The items of a plain export (a parsed document), with new ids, ready to create; or an `ImportError`. */
export function importNativeExport(doc: unknown): ImportResult {
  if (isEncryptedExport(doc)) throw new ImportError(ENCRYPTED_EXPORT);
  // Too many items is refused before any of them is checked.
  const tooMany = isObject(doc) && Array.isArray(doc.items) && doc.items.length > MAX_EXPORT_ITEMS;
  const parsed = tooMany ? null : NativeExportSchema.safeParse(doc);
  if (!parsed?.success) throw new ImportError(NOT_A_VALID_EXPORT);
  const file = parsed.data;

  const warnings = new Set<string>();
  const { ordered, orphans, duplicates } = orderExportItems(file.items);
  if (duplicates.length > 0) warnings.add(duplicatesSkipped(duplicates.length));
  if (orphans.length > 0) warnings.add(orphansSkipped(orphans.length));

  const imported = new Map<string, Imported>();
  const items: ImportedItem[] = [];
  for (const item of ordered) {
    const parent = item.parentId === null ? null : imported.get(item.parentId);
    if (parent === undefined || !ALLOWED_PARENTS[item.type].includes(parent?.type ?? null)) {
      warnings.add(IMPOSSIBLE_PLACE);
      continue;
    }
    const depth = (parent?.depth ?? 0) + (item.type === "folder" ? 1 : 0);
    if (depth > MAX_FOLDER_DEPTH) {
      warnings.add(TOO_DEEP);
      continue;
    }
    // Payloads we wrote are already exactly their records; others go through the schema.
    const checked = isExactRecord(PAYLOAD_SCHEMAS[item.type], item.payload)
      ? { ok: true as const, value: item.payload as ItemPayload }
      : validatePayload(item.type, item.payload);
    if (!checked.ok) {
      warnings.add(FAILED_VALIDATION);
      continue;
    }
    const id = newId();
    imported.set(item.id, { id, type: item.type, depth });
    items.push({ id, type: item.type, parentId: parent?.id ?? null, sortKey: item.sortKey, payload: checked.value });
  }

  const [first] = items;
  if (!first) throw new ImportError([...warnings][0] ?? EMPTY_EXPORT);
  const firstName = (first.payload as { name?: unknown }).name;
  if (file.scope === "workspace") {
    return { kind: "workspace", name: itemName(file.name, "Imported workspace"), items, warnings: [...warnings] };
  }
  return {
    kind: first.type === "environment" ? "environment" : "collection",
    name: itemName(firstName, "Imported collection"),
    items,
    warnings: [...warnings],
  };
}
