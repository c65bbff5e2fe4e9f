// The tree's rules that need no screen: names, the row list, drop zones and placements.
import type { PlacementError, SyncItem, TreeNode } from "../../sync/item";
import { validatePlacement, type ItemIndex } from "../../sync/tree";
import type { WorkspaceStore } from "../../sync/workspaceStore";

export const treeMoveErrors: Readonly<Record<PlacementError, string>> = {
  invalid_parent: "This item can't be moved there.",
  cycle: "A folder can't be moved into itself.",
  max_depth: "Folders can be nested up to 8 levels.",
};

export function displayName(item: SyncItem): string {
  if (item.decodeError !== undefined) return "Can't decrypt";
  const name = (item.payload as { name?: unknown } | null)?.name;
  return typeof name === "string" ? name : "";
}

export const isContainer = (item: Pick<SyncItem, "type">) => item.type === "collection" || item.type === "folder";

/** Favourite collections first, the others after them, each group in sibling order. */
export function favouritesFirst(roots: readonly TreeNode[], favourites: ReadonlySet<string>): TreeNode[] {
  const first = roots.filter((node) => favourites.has(node.item.id));
  return first.length === 0 ? [...roots] : [...first, ...roots.filter((node) => !favourites.has(node.item.id))];
}

export interface TreeRowModel {
  node: TreeNode;
  depth: number;
  expanded: boolean;
}

/** Rows of an earlier list by node, so that an unchanged row keeps its object (and a memoised row its render). */
export type RowCache = WeakMap<TreeNode, TreeRowModel>;

/** The rows shown: every node whose ancestors are all expanded, in tree order, from `depth` down. */
export function visibleRows(roots: readonly TreeNode[], expanded: ReadonlySet<string>, cache?: RowCache, depth = 0): TreeRowModel[] {
  const rows: TreeRowModel[] = [];
  // Two stacks side by side, so that a walk over every row makes no pair per row.
  const nodes: TreeNode[] = [];
  const depths: number[] = [];
  for (let i = roots.length - 1; i >= 0; i--) {
    nodes.push(roots[i]!);
    depths.push(depth);
  }
  for (let node = nodes.pop(); node; node = nodes.pop()) {
    const depth = depths.pop()!;
    const open = expanded.has(node.item.id);
    rows.push(rowOf(node, depth, open, cache));
    if (open) {
      for (let i = node.children.length - 1; i >= 0; i--) {
        nodes.push(node.children[i]!);
        depths.push(depth + 1);
      }
    }
  }
  return rows;
}

function rowOf(node: TreeNode, depth: number, open: boolean, cache?: RowCache): TreeRowModel {
  let row = cache?.get(node);
  if (!row || row.depth !== depth || row.expanded !== open) {
    row = { node, depth, expanded: open };
    cache?.set(node, row);
  }
  return row;
}

/** The rows shown and what they were made from. */
export interface RowList {
  roots: readonly TreeNode[];
  expanded: ReadonlySet<string>;
  rows: readonly TreeRowModel[];
}

/** Beyond this many rows opened or closed at once, the list is made again rather than patched. */
const MAX_PATCHED = 32;

/**
 * The rows for `roots` with `expanded` open, from the list shown before: when only a few rows
 * opened or closed in the same tree, their children are put in or taken out where they stand,
 * instead of walking every open row again.
 */
export function nextRows(previous: RowList | null, roots: readonly TreeNode[], expanded: ReadonlySet<string>, cache?: RowCache): RowList {
  const changed = previous && previous.roots === roots ? changedIds(previous.expanded, expanded) : null;
  if (!previous || !changed) return { roots, expanded, rows: visibleRows(roots, expanded, cache) };
  let rows = previous.rows;
  for (const id of changed) {
    const at = rows.findIndex((row) => row.node.item.id === id);
    const row = rows[at];
    const open = expanded.has(id);
    // Not shown (an ancestor is closed), or already drawn as it is now (below an ancestor just opened).
    if (!row || row.expanded === open) continue;
    let end = at + 1;
    while (end < rows.length && rows[end]!.depth > row.depth) end++;
    const opened = open ? visibleRows(row.node.children, expanded, cache, row.depth + 1) : [];
    const next = rows.slice(0, at);
    next.push(rowOf(row.node, row.depth, open, cache));
    for (const child of opened) next.push(child);
    for (let i = end; i < rows.length; i++) next.push(rows[i]!);
    rows = next;
  }
  return { roots, expanded, rows };
}

/** The ids open in one set and not the other, or null when there are too many to patch. */
function changedIds(before: ReadonlySet<string>, after: ReadonlySet<string>): string[] | null {
  const changed: string[] = [];
  for (const id of after) if (!before.has(id) && changed.push(id) > MAX_PATCHED) return null;
  for (const id of before) if (!after.has(id) && changed.push(id) > MAX_PATCHED) return null;
  return changed;
}

export type DropZone = "before" | "after" | "inside";

/** Where in the row a drop goes, from the pointer's height within it. */
export function dropZone(target: Pick<SyncItem, "type">, offset: number, height: number): DropZone {
  const ratio = height > 0 ? offset / height : 0.5;
  if (isContainer(target)) return ratio < 0.25 ? "before" : ratio > 0.75 ? "after" : "inside";
  return ratio < 0.5 ? "before" : "after";
}

export interface Placement {
  parentId: string | null;
  /** The sibling the item goes before, or null for the end. */
  beforeId: string | null;
}

/** The store's items as the placement rules read them. */
export function storeIndex(store: WorkspaceStore): ItemIndex<SyncItem> {
  return { get: (id) => store.getSnapshot().items.get(id), childrenOf: (parentId) => store.children(parentId) };
}

/** Where a drop of `draggedId` in the zone of `targetId` puts it, or null when it can't go there. */
export function placementFor(store: WorkspaceStore, draggedId: string, targetId: string, zone: DropZone): Placement | null {
  if (draggedId === targetId) return null;
  const dragged = store.get(draggedId);
  const target = store.get(targetId);
  if (!dragged || !target) return null;
  let placement: Placement;
  if (zone === "inside") {
    if (!isContainer(target)) return null;
    placement = { parentId: target.id, beforeId: null };
  } else {
    const siblings = store
      .orderedChildren(target.parentId)
      .filter((s) => s.id !== draggedId && (target.parentId !== null || s.type === dragged.type));
    const at = siblings.findIndex((s) => s.id === targetId);
    if (at < 0) return null;
    const before = zone === "before" ? siblings[at]! : siblings[at + 1];
    placement = { parentId: target.parentId, beforeId: before?.id ?? null };
  }
  return validatePlacement(storeIndex(store), dragged.id, dragged.type, placement.parentId) === null ? placement : null;
}

/** Whether a row can be picked up. */
export function canDrag(item: SyncItem, canEdit: boolean, renamingId: string | null): boolean {
  return canEdit && item.decodeError === undefined && item.type !== "example" && item.id !== renamingId;
}

/** The rows to draw, from `first` up to (not including) `last`. */
export interface RowWindow {
  first: number;
  last: number;
}

/**
 * The rows of equal `height` that a view of `viewHeight` scrolled `offset` into the list shows,
 * with `overscan` more on each side; within the `count` rows.
 */
export function rowWindow(offset: number, viewHeight: number, count: number, height: number, overscan: number): RowWindow {
  const top = Math.max(0, offset);
  const first = Math.min(count, Math.max(0, Math.floor(top / height) - overscan));
  const last = Math.min(count, Math.ceil((top + Math.max(0, viewHeight)) / height) + overscan);
  return { first, last: Math.max(first, last) };
}
