// Pure routines over a flat item set: the sibling order, the forest, walks up and down, and
// whether an item may go under a parent. They never throw; unknown ids give empty results, and
// parent cycles (which only a corrupt item set can hold) end every walk.
import type { ItemType } from "../shared/records/enums";
import { ALLOWED_PARENTS, MAX_FOLDER_DEPTH, type PlacementError, type TreeItem, type TreeNode } from "./item";
import { compareKeys } from "./sortKeys";

/** Sibling order: by sort key, ties by id, both by character code. */
export function compareSiblings(a: TreeItem, b: TreeItem): number {
  return compareKeys(a.sortKey, b.sortKey) || compareKeys(a.id, b.id);
}

function groupByParent<T extends TreeItem>(items: readonly T[]): Map<string | null, T[]> {
  const groups = new Map<string | null, T[]>();
  for (const item of items) {
    const group = groups.get(item.parentId);
    if (group) group.push(item);
    else groups.set(item.parentId, [item]);
  }
  return groups;
}

/**
 * The forest of non-deleted items, siblings in order. Children of a missing or deleted parent
 * disappear with it; items caught in a parent cycle are never reached from the top.
 */
export function buildTree<T extends TreeItem>(items: readonly T[]): TreeNode<T>[] {
  const live = items.filter((item) => !item.deleted);
  const groups = groupByParent(live);
  const childrenOf = (parentId: string | null): TreeNode<T>[] =>
    (groups.get(parentId) ?? []).sort(compareSiblings).map((item) => ({ item, children: [] }));
  // Built breadth first without recursion, so no item set can exhaust the stack.
  const roots = childrenOf(null);
  const pending = [...roots];
  const seen = new Set<string>();
  for (let node = pending.pop(); node; node = pending.pop()) {
    if (seen.has(node.item.id)) continue;
    seen.add(node.item.id);
    node.children = childrenOf(node.item.id);
    pending.push(...node.children);
  }
  return roots;
}

const NO_CHILDREN: readonly TreeNode<TreeItem>[] = Object.freeze([]);

/**
 * The forest of `buildTree`, kept up to date change by change: after `touch` of the items that
 * changed, `roots` rebuilds only the child lists those changes reach, and every node outside them
 * keeps its object (so a view memoised on a node skips it). Nodes are new for a changed item, for
 * a parent whose children changed, and for every ancestor above those; nothing else is copied.
 */
export class LiveTree<T extends TreeItem> {
  private readonly nodes = new Map<string, TreeNode<T>>();
  private forest: TreeNode<T>[] = [];
  private readonly changed = new Set<string>();

  /** `include` picks the items the forest shows (deleted ones never are). */
  constructor(
    private readonly index: ItemIndex<T>,
    private readonly include: (item: T) => boolean = () => true,
  ) {}

  /** The item changed, came or went in the index. */
  touch(id: string): void {
    this.changed.add(id);
  }

  roots(): readonly TreeNode<T>[] {
    if (this.changed.size > 0) this.patch();
    return this.forest;
  }

  private patch(): void {
    // Nodes made in this patch: their child lists may still be set.
    const fresh = new Set<TreeNode<T>>();
    const lists = new Set<string | null>();
    for (const id of this.changed) {
      const old = this.nodes.get(id);
      const item = this.index.get(id);
      if (old) {
        this.nodes.delete(id);
        lists.add(old.item.parentId);
      }
      if (!item || item.deleted || !this.include(item)) continue;
      const node: TreeNode<T> = { item, children: old ? old.children : [] };
      this.nodes.set(id, node);
      fresh.add(node);
      lists.add(item.parentId);
      if (!old) lists.add(id);
    }
    this.changed.clear();
    // A parent whose list changes is a new node, so its own parent's list changes too, up to the top.
    const pending = [...lists];
    for (let parentId = pending.pop(); parentId !== undefined; parentId = pending.pop()) {
      const node = parentId === null ? undefined : this.nodes.get(parentId);
      if (!node || fresh.has(node)) continue;
      const copy: TreeNode<T> = { item: node.item, children: node.children };
      this.nodes.set(node.item.id, copy);
      fresh.add(copy);
      if (!lists.has(node.item.parentId)) {
        lists.add(node.item.parentId);
        pending.push(node.item.parentId);
      }
    }
    for (const parentId of lists) {
      const owner = parentId === null ? null : this.nodes.get(parentId);
      if (owner === undefined) continue;
      const children: TreeNode<T>[] = [];
      for (const child of this.index.childrenOf(parentId)) {
        const node = this.nodes.get(child.id);
        if (node) children.push(node);
      }
      children.sort((a, b) => compareSiblings(a.item, b.item));
      // Most nodes are requests, which have no children: they share one empty list.
      if (owner) owner.children = children.length > 0 ? children : (NO_CHILDREN as TreeNode<T>[]);
      else this.forest = children;
    }
  }
}

/** Items by id: a map, or anything that answers `get` like one. */
export type Lookup<T> = Pick<ReadonlyMap<string, T>, "get">;

/** The item's ancestors, nearest first; each at most once. */
export function ancestorsOf<T extends TreeItem>(byId: Lookup<T>, id: string): T[] {
  const result: T[] = [];
  const seen = new Set([id]);
  let parentId = byId.get(id)?.parentId ?? null;
  while (parentId !== null && !seen.has(parentId)) {
    const parent = byId.get(parentId);
    if (!parent) break;
    result.push(parent);
    seen.add(parentId);
    parentId = parent.parentId;
  }
  return result;
}

/**
 * What the walks below read of an item set: items by id (deleted ones included) and each
 * parent's children. `indexOf` makes one from a list; the sync engine keeps its own up to date
 * so that a walk costs the size of the subtree, not of the workspace.
 */
export interface ItemIndex<T extends TreeItem> extends Lookup<T> {
  childrenOf(parentId: string | null): Iterable<T>;
}

export function indexOf<T extends TreeItem>(items: readonly T[]): ItemIndex<T> {
  const byId = new Map<string, T>();
  for (const item of items) byId.set(item.id, item);
  const groups = groupByParent(items);
  return { get: (id) => byId.get(id), childrenOf: (parentId) => groups.get(parentId) ?? [] };
}

/** Every item below the given one, deleted ones included; the item itself is not listed. */
export function descendantsOf<T extends TreeItem>(items: readonly T[] | ItemIndex<T>, id: string): T[] {
  const index = isIndex(items) ? items : indexOf(items);
  const result: T[] = [];
  const seen = new Set([id]);
  const pending = [...index.childrenOf(id)];
  for (let item = pending.pop(); item; item = pending.pop()) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    result.push(item);
    pending.push(...index.childrenOf(item.id));
  }
  return result;
}

function isIndex<T extends TreeItem>(items: readonly T[] | ItemIndex<T>): items is ItemIndex<T> {
  return !Array.isArray(items);
}

/** Folders among the item and its ancestors (0 for an unknown id). */
export function folderDepthAt(byId: Lookup<TreeItem>, id: string): number {
  const item = byId.get(id);
  if (!item) return 0;
  return [item, ...ancestorsOf(byId, id)].filter((i) => i.type === "folder").length;
}

/** The most folders on any downward path below the item (the item itself not counted). */
export function folderDepthBelow(items: readonly TreeItem[] | ItemIndex<TreeItem>, id: string): number {
  const index = isIndex(items) ? items : indexOf(items);
  const seen = new Set([id]);
  const pending: [string, number][] = [[id, 0]];
  let deepest = 0;
  for (let next = pending.pop(); next; next = pending.pop()) {
    const [parentId, depth] = next;
    for (const child of index.childrenOf(parentId)) {
      if (child.deleted || seen.has(child.id)) continue;
      seen.add(child.id);
      const childDepth = depth + (child.type === "folder" ? 1 : 0);
      deepest = Math.max(deepest, childDepth);
      pending.push([child.id, childDepth]);
    }
  }
  return deepest;
}

/**
 * Null when an item of the type may go under the parent (null: the top level), else the reason.
 * Deleted items are ignored; a new item is tested with an empty id.
 */
export function validatePlacement(
  items: readonly TreeItem[] | ItemIndex<TreeItem>,
  id: string,
  type: ItemType,
  parentId: string | null,
): PlacementError | null {
  const index = isIndex(items) ? items : indexOf(items);
  // Deleted items are not there for the checks.
  const live: Lookup<TreeItem> = {
    get: (key) => {
      const item = index.get(key);
      return item && !item.deleted ? item : undefined;
    },
  };
  const parent = parentId === null ? null : live.get(parentId);
  if (parent === undefined || !ALLOWED_PARENTS[type].includes(parent?.type ?? null)) return "invalid_parent";
  if (parent === null) return null;
  if (parent.id === id || ancestorsOf(live, parent.id).some((a) => a.id === id)) return "cycle";
  if (type === "folder" && folderDepthAt(live, parent.id) + 1 + folderDepthBelow(index, id) > MAX_FOLDER_DEPTH) {
    return "max_depth";
  }
  return null;
}
