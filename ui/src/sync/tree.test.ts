import { describe, expect, it } from "vitest";
import type { ItemType } from "../shared/records/enums";
import type { TreeItem, TreeNode } from "./item";
import {
  ancestorsOf,
  buildTree,
  compareSiblings,
  descendantsOf,
  folderDepthAt,
  folderDepthBelow,
  LiveTree,
  validatePlacement,
} from "./tree";

function item(id: string, type: ItemType, parentId: string | null, sortKey = "a0", deleted = false): TreeItem {
  return { id, type, parentId, sortKey, deleted };
}

const byId = (items: TreeItem[]) => new Map(items.map((i) => [i.id, i]));
const ids = (items: TreeItem[]) => items.map((i) => i.id);
const shape = (nodes: TreeNode<TreeItem>[]): unknown[] =>
  nodes.map((n) => (n.children.length ? { [n.item.id]: shape(n.children) } : n.item.id));

/** A collection "c" with folders f1 > f2 > ... > fN, each inside the previous one. */
function folderChain(n: number): TreeItem[] {
  const items = [item("c", "collection", null)];
  for (let i = 1; i <= n; i++) items.push(item(`f${i}`, "folder", i === 1 ? "c" : `f${i - 1}`));
  return items;
}

describe("compareSiblings", () => {
  it.each([
    [item("b", "request", "p", "a0"), item("a", "request", "p", "a1"), -1],
    [item("b", "request", "p", "a1"), item("a", "request", "p", "a1"), 1],
    [item("a", "request", "p", "Zz"), item("b", "request", "p", "a0"), -1],
    [item("a", "request", "p", "a0"), item("a", "request", "p", "a0"), 0],
  ])("orders by key then id (%#)", (a, b, sign) => {
    expect(Math.sign(compareSiblings(a, b))).toBe(sign);
  });
});

describe("buildTree", () => {
  it("orders siblings and nests children", () => {
    const items = [
      item("r2", "request", "c", "a2"),
      item("c", "collection", null, "a1"),
      item("f", "folder", "c", "a1"),
      item("r1", "request", "f", "a0"),
      item("e1", "example", "r1"),
      item("env", "environment", null, "a0"),
      item("c0", "collection", null, "a1"),
    ];
    expect(shape(buildTree(items))).toEqual(["env", { c: [{ f: [{ r1: ["e1"] }] }, "r2"] }, "c0"]);
  });

  it("leaves out deleted items, their subtrees, orphans and parent cycles", () => {
    const items = [
      item("c", "collection", null),
      item("f", "folder", "c", "a0", true),
      item("r", "request", "f"),
      item("e", "example", "r"),
      item("kept", "request", "c", "a1"),
      item("orphan", "request", "gone"),
      item("x", "folder", "y"),
      item("y", "folder", "x"),
      item("self", "folder", "self"),
    ];
    expect(shape(buildTree(items))).toEqual([{ c: ["kept"] }]);
  });
});

describe("LiveTree", () => {
  /** A live tree over a map of items that the test changes, touching what it changes. */
  function liveOver(items: TreeItem[]) {
    const map = byId(items);
    const tree = new LiveTree<TreeItem>(
      { get: (id) => map.get(id), childrenOf: (parentId) => [...map.values()].filter((i) => i.parentId === parentId) },
      (i) => i.type !== "environment",
    );
    for (const i of items) tree.touch(i.id);
    const apply = (change: TreeItem | string) => {
      if (typeof change === "string") map.delete(change);
      else map.set(change.id, change);
      tree.touch(typeof change === "string" ? change : change.id);
    };
    return { tree, apply, items: () => [...map.values()].filter((i) => i.type !== "environment") };
  }
  const nodesById = (roots: readonly TreeNode<TreeItem>[]) => {
    const found = new Map<string, TreeNode<TreeItem>>();
    const pending = [...roots];
    for (let node = pending.pop(); node; node = pending.pop()) {
      found.set(node.item.id, node);
      pending.push(...node.children);
    }
    return found;
  };
  // c > (f > r1, r2), (g > r3); d > s; an environment beside them.
  const start = [
    item("c", "collection", null, "a0"),
    item("f", "folder", "c", "a0"),
    item("r1", "request", "f", "a0"),
    item("r2", "request", "f", "a1"),
    item("g", "folder", "c", "a1"),
    item("r3", "request", "g", "a0"),
    item("d", "collection", null, "a1"),
    item("s", "request", "d", "a0"),
    item("env", "environment", null, "a0"),
  ];

  // Each case: changes applied in steps (an id alone removes the item), and the nodes shown after
  // them that are the same objects as before; every other node shown is new.
  it.each<[string, (TreeItem | string)[][], string[]]>([
    ["a request added to a folder", [[item("r4", "request", "g", "a1")]], ["d", "s", "f", "r1", "r2", "r3"]],
    ["a request moved to another folder", [[item("r1", "request", "g", "a2")]], ["d", "s", "r2", "r3"]],
    ["a renamed request (same place)", [[{ ...item("r2", "request", "f", "a1") }]], ["d", "s", "g", "r1", "r3"]],
    ["siblings reordered by a new key", [[item("r1", "request", "f", "a2")]], ["d", "s", "g", "r2", "r3"]],
    ["a collection moved first at the top", [[item("d", "collection", null, "Zz")]], ["c", "f", "g", "r1", "r2", "r3", "s"]],
    ["a folder deleted, its items with it", [[item("f", "folder", "c", "a0", true)]], ["d", "s", "g", "r3"]],
    ["a deleted folder restored with its items", [[item("f", "folder", "c", "a0", true)], [item("f", "folder", "c", "a0")]], ["d", "s", "g", "r3", "r1", "r2"]],
    ["an item removed from the set", [["r3"]], ["d", "s", "f", "r1", "r2"]],
    ["children that came before their parent", [[item("x1", "request", "x", "a0")], [item("x", "folder", "d", "a1")]], ["c", "f", "g", "r1", "r2", "r3", "s"]],
    ["folders moved into a parent cycle", [[item("f", "folder", "g", "a0"), item("g", "folder", "f", "a0")]], ["d", "s"]],
    ["an environment added", [[item("env2", "environment", null, "a0")]], ["c", "d", "f", "g", "r1", "r2", "r3", "s"]],
  ])("%s: the forest buildTree gives, only unchanged nodes kept", (_name, steps, kept) => {
    const { tree, apply, items } = liveOver(start);
    const before = nodesById(tree.roots());
    for (const step of steps) {
      for (const change of step) apply(change);
      expect(shape([...tree.roots()])).toEqual(shape(buildTree(items())));
    }
    const after = nodesById(tree.roots());
    expect([...after.keys()].filter((id) => after.get(id) === before.get(id)).sort()).toEqual([...kept].sort());
  });

  it("gives the same forest while nothing changes", () => {
    const { tree } = liveOver(start);
    expect(tree.roots()).toBe(tree.roots());
  });
});

describe("ancestorsOf and descendantsOf", () => {
  it("walks up nearest first, and down through every item", () => {
    const items = [...folderChain(3), item("r", "request", "f3"), item("gone", "request", "f1", "a1", true)];
    expect(ids(ancestorsOf(byId(items), "r"))).toEqual(["f3", "f2", "f1", "c"]);
    expect(ids(descendantsOf(items, "f1")).sort()).toEqual(["f2", "f3", "gone", "r"]);
    expect(ancestorsOf(byId(items), "unknown")).toEqual([]);
    expect(descendantsOf(items, "r")).toEqual([]);
  });

  it("lists each item of a parent loop once and stops", () => {
    const items = [item("a", "folder", "b"), item("b", "folder", "c"), item("c", "folder", "a")];
    expect(ids(ancestorsOf(byId(items), "a"))).toEqual(["b", "c"]);
    expect(ids(descendantsOf(items, "a")).sort()).toEqual(["b", "c"]);
  });
});

describe("folder depth", () => {
  it("counts folders on the path up and the longest path down", () => {
    const items = [...folderChain(4), item("r", "request", "f4"), item("side", "folder", "f1"), item("d", "folder", "f3", "a0", true)];
    const map = byId(items);
    expect([folderDepthAt(map, "c"), folderDepthAt(map, "f2"), folderDepthAt(map, "r"), folderDepthAt(map, "?")]).toEqual([0, 2, 4, 0]);
    expect([folderDepthBelow(items, "c"), folderDepthBelow(items, "f1"), folderDepthBelow(items, "f4")]).toEqual([4, 3, 0]);
  });
});

describe("validatePlacement", () => {
  // Folders f1..f8 in "c"; "m" is a folder holding two levels of folders; "r" a request in f1.
  const items = [
    ...folderChain(8),
    item("m", "folder", "c"),
    item("m1", "folder", "m"),
    item("m2", "folder", "m1"),
    item("r", "request", "f1"),
    item("dead", "folder", "c", "a0", true),
    item("env", "environment", null),
  ];
  it.each<[string, string, ItemType, string | null, string | null]>([
    ["a collection at top level", "", "collection", null, null],
    ["an environment at top level", "", "environment", null, null],
    ["a folder at top level", "m", "folder", null, "invalid_parent"],
    ["an example under a folder", "", "example", "f1", "invalid_parent"],
    ["a folder under a request", "", "folder", "r", "invalid_parent"],
    ["a collection under a folder", "", "collection", "f1", "invalid_parent"],
    ["a request under an environment", "", "request", "env", "invalid_parent"],
    ["a request under a missing parent", "", "request", "nope", "invalid_parent"],
    ["a request under a deleted folder", "", "request", "dead", "invalid_parent"],
    ["a folder into itself", "m", "folder", "m", "cycle"],
    ["a folder into its own child", "m", "folder", "m1", "cycle"],
    ["a folder into its grandchild", "f1", "folder", "f3", "cycle"],
    ["a folder holding two levels under the seventh folder", "m", "folder", "f7", "max_depth"],
    ["a folder holding two levels under the fifth folder", "m", "folder", "f5", null],
    ["a new folder under the eighth folder", "", "folder", "f8", "max_depth"],
    ["a new folder under the seventh folder", "", "folder", "f7", null],
    ["a request under the eighth folder", "", "request", "f8", null],
    ["an example under a request", "", "example", "r", null],
  ])("%s", (_name, id, type, parentId, expected) => {
    expect(validatePlacement(items, id, type, parentId)).toBe(expected);
  });
});
