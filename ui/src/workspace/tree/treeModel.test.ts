import { beforeEach, describe, expect, it } from "vitest";
import type { ItemType } from "../../shared/records/enums";
import { WorkspaceStore } from "../../sync/workspaceStore";
import { FakeItemService, testStore } from "../../sync/workspaceStore.testkit";
import { treeMenuEntries, type TreeMenuActions } from "./treeMenus";
import { renameItem, NAME_REFUSED } from "./treeEdits";
import { dropZone, favouritesFirst, nextRows, placementFor, rowWindow, visibleRows, type DropZone, type RowList } from "./treeModel";

// A workspace of two collections: A holds folder F (with requests R1, R2 and folder G) and
// request R3; B is empty.
const A = "0190a000-0000-7000-8000-00000000000a";
const B = "0190a000-0000-7000-8000-00000000000b";
const F = "0190a000-0000-7000-8000-0000000000f1";
const G = "0190a000-0000-7000-8000-0000000000f2";
const R1 = "0190a000-0000-7000-8000-0000000000a1";
const R2 = "0190a000-0000-7000-8000-0000000000a2";
const R3 = "0190a000-0000-7000-8000-0000000000a3";

let service: FakeItemService;

async function workspace(extra: (service: FakeItemService) => void = () => undefined) {
  service.put(A, "collection", null, { name: "A" }, { sortKey: "a0" });
  service.put(B, "collection", null, { name: "B" }, { sortKey: "a1" });
  service.put(F, "folder", A, { name: "F" }, { sortKey: "a0" });
  service.put(R1, "request", F, { name: "R1" }, { sortKey: "a0" });
  service.put(R2, "request", F, { name: "R2" }, { sortKey: "a1" });
  service.put(G, "folder", F, { name: "G" }, { sortKey: "a2" });
  service.put(R3, "request", A, { name: "R3" }, { sortKey: "a1" });
  extra(service);
  const store = testStore(service);
  await store.load();
  return store;
}

const names = (store: WorkspaceStore, parentId: string) =>
  store.orderedChildren(parentId).map((item) => (item.payload as { name: string }).name);

beforeEach(() => {
  service = new FakeItemService();
});

describe("drop zones", () => {
  it.each<[ItemType, number, number, DropZone]>([
    ["collection", 6, 28, "before"],
    ["collection", 7, 28, "inside"],
    ["collection", 21, 28, "inside"],
    ["collection", 22, 28, "after"],
    ["folder", 0, 28, "before"],
    ["folder", 28, 28, "after"],
    ["folder", 3, 0, "inside"],
    ["request", 13, 28, "before"],
    ["request", 14, 28, "after"],
    ["example", 0, 0, "after"],
  ])("%s at %d of %d px is %s", (type, offset, height, zone) => {
    expect(dropZone({ type }, offset, height)).toBe(zone);
  });
});

describe("placement of a drop", () => {
  it.each<[string, string, string, DropZone, { parentId: string | null; beforeId: string | null } | null]>([
    ["a folder before a collection (top level takes only collections)", F, A, "before", null],
    ["a folder after a collection", F, B, "after", null],
    ["a request on the lower half of the last request of a folder goes last in it", R3, R2, "after", { parentId: F, beforeId: G }],
    ["a request after the last child of a folder goes last", R3, G, "after", { parentId: F, beforeId: null }],
    ["a request before the first of a folder", R3, R1, "before", { parentId: F, beforeId: R1 }],
    ["a request inside a folder goes last", R3, G, "inside", { parentId: G, beforeId: null }],
    ["a request inside a request", R3, R1, "inside", null],
    ["an item onto itself", R1, R1, "before", null],
    ["a folder into its own child", F, G, "inside", null],
    ["a folder before its own child", F, R1, "before", null],
    ["a collection before another", B, A, "before", { parentId: null, beforeId: A }],
    ["a collection after the last", A, B, "after", { parentId: null, beforeId: null }],
    ["a collection inside another", B, A, "inside", null],
    ["a request after its next sibling skips itself", R1, R2, "after", { parentId: F, beforeId: G }],
  ])("%s", async (_case, dragged, target, zone, expected) => {
    const store = await workspace();
    expect(placementFor(store, dragged, target, zone)).toEqual(expected);
  });

  it("gives nothing for a missing or deleted item", async () => {
    const store = await workspace();
    store.remove(R2);
    expect(placementFor(store, R1, R2, "before")).toBeNull();
    expect(placementFor(store, R2, R1, "before")).toBeNull();
    expect(placementFor(store, "0190a000-0000-7000-8000-000000000999", R1, "before")).toBeNull();
  });

  it("drops between two siblings that share a sort key without failing, next to them", async () => {
    const R4 = "0190a000-0000-7000-8000-0000000000a4";
    // R1 and R4 were made at the same moment on two devices and carry the same key.
    const store = await workspace((s) => s.put(R4, "request", F, { name: "R4" }, { sortKey: "a0" }));
    expect(names(store, F)).toEqual(["R1", "R4", "R2", "G"]);
    const placement = placementFor(store, R3, R4, "before")!;
    expect(placement).toEqual({ parentId: F, beforeId: R4 });
    expect(store.move(R3, placement.parentId, placement.beforeId)).toBeNull();
    const order = names(store, F);
    expect(order.indexOf("R3")).toBeGreaterThan(-1);
    expect(order.filter((n) => n !== "R3")).toEqual(["R1", "R4", "R2", "G"]);
    expect(order.indexOf("R3")).toBeLessThanOrEqual(order.indexOf("R2"));
    for (const item of store.orderedChildren(F)) expect(item.sortKey).toMatch(/^[0-9A-Za-z]{1,64}$/);
  });
});

describe("rows", () => {
  it("lists favourite collections first, whatever their sort key, each group in order", async () => {
    const store = await workspace();
    const roots = favouritesFirst(store.tree(), new Set([B]));
    expect(roots.map((node) => node.item.id)).toEqual([B, A]);
    expect(favouritesFirst(store.tree(), new Set([R1])).map((node) => node.item.id)).toEqual([A, B]);
  });

  it("shows the children of open rows only, one level deeper", async () => {
    const store = await workspace();
    expect(visibleRows(store.tree(), new Set([F])).map((r) => r.node.item.id)).toEqual([A, B]);
    const rows = visibleRows(store.tree(), new Set([A, F]));
    expect(rows.map((r) => [r.node.item.id, r.depth])).toEqual([
      [A, 0],
      [F, 1],
      [R1, 2],
      [R2, 2],
      [G, 2],
      [R3, 1],
      [B, 0],
    ]);
  });

  // Each step's open rows, from the ones before: the patched list must be the list made afresh.
  it.each<[string, string[][]]>([
    ["a collection opened, then a folder in it, then both closed", [[A], [A, F], [A], []]],
    ["a folder opened below a closed collection, then the collection", [[F], [F, A], [A]]],
    ["a collection and its folder opened at once, then closed at once", [[A, F, G], [], [B, A]]],
    ["a folder closed while its collection is opened", [[A, F], [F], [A, G], [A, F, G]]],
    ["the last row opened and closed", [[B], [A, B], [A]]],
  ])("patches the rows shown when rows open or close: %s", async (_, steps) => {
    const store = await workspace();
    const roots = store.tree();
    let list: RowList | null = null;
    for (const step of steps) {
      const expanded = new Set(step);
      list = nextRows(list, roots, expanded);
      expect(list.rows.map((r) => [r.node.item.id, r.depth, r.expanded]), step.join()).toEqual(visibleRows(roots, expanded).map((r) => [r.node.item.id, r.depth, r.expanded]));
    }
  });

  it("makes the rows again when the tree changed", async () => {
    const store = await workspace();
    const open = new Set([A, F]);
    const before = nextRows(null, store.tree(), open);
    store.move(R3, F, null);
    const after = nextRows(before, store.tree(), new Set([A, F, G]));
    expect(after.rows.map((r) => r.node.item.id)).toEqual([A, F, R1, R2, G, R3, B]);
  });

  // Rows of 28 px in a view of 100 px, 2 more on each side.
  it.each([
    ["at the top", 0, 100, { first: 0, last: 6 }],
    ["above the rows (the box's padding)", -4, 100, { first: 0, last: 6 }],
    ["in the middle, a row partly in view at each edge", 290, 100, { first: 8, last: 16 }],
    ["at the end, within the rows", 2700, 100, { first: 94, last: 100 }],
    ["past the end (rows just closed)", 5000, 100, { first: 100, last: 100 }],
    ["with no height yet", 0, 0, { first: 0, last: 2 }],
  ])("draws the rows in view and a few beyond: %s", (_, offset, height, window) => {
    expect(rowWindow(offset, height, 100, 28, 2)).toEqual(window);
  });

  it("draws every row of a list shorter than the view, and none of an empty one", () => {
    expect(rowWindow(0, 600, 3, 28, 12)).toEqual({ first: 0, last: 3 });
    expect(rowWindow(0, 600, 0, 28, 12)).toEqual({ first: 0, last: 0 });
  });
});

describe("renaming", () => {
  it.each([
    ["a good name, trimmed", "  Orders  ", null, "Orders"],
    ["a name longer than 200 characters", "x".repeat(201), NAME_REFUSED, "R1"],
  ])("%s", async (_case, name, refusal, stored) => {
    const store = await workspace();
    expect(renameItem(store, store.get(R1)!, name)).toBe(refusal);
    expect((store.get(R1)!.payload as { name: string }).name).toBe(stored);
  });
});

describe("row menus", () => {
  const actions = new Proxy({}, { get: () => () => undefined }) as TreeMenuActions;
  const labels = (type: ItemType, canEdit: boolean, decodeError?: string) =>
    treeMenuEntries({ id: R1, type, decodeError, payload: decodeError ? null : {} } as never, canEdit, false, actions).map((e) =>
      e.kind === "separator" ? "-" : e.kind === "label" ? e.label : e.label,
    );

  it.each<[ItemType, boolean, string[]]>([
    ["collection", true, ["Add request", "Add folder", "-", "Rename", "Duplicate", "Copy link", "Collapse all", "Add to favourites", "Export…", "-", "Delete"]],
    ["folder", true, ["Add request", "Add folder", "-", "Rename", "Duplicate", "Move to…", "Copy link", "-", "Delete"]],
    ["request", true, ["Rename", "Duplicate", "Move to…", "Add to favourites", "-", "Copy link", "Copy URL", "Copy request ID", "Copy as cURL", "-", "Delete"]],
    ["example", true, ["Rename", "Duplicate", "Copy link", "-", "Delete"]],
    ["request", false, ["Add to favourites", "Copy link", "Copy URL", "Copy request ID", "Copy as cURL"]],
    ["collection", false, ["Add to favourites", "Copy link", "Export…"]],
    ["folder", false, ["Copy link"]],
  ])("%s, editor %s", (type, canEdit, expected) => {
    expect(labels(type, canEdit)).toEqual(expected);
  });

  it("offers only Delete on an undecryptable item, and viewers nothing", () => {
    expect(labels("request", true, "decode failed")).toEqual(["Delete"]);
    expect(labels("request", false, "decode failed")).toEqual([]);
  });
});
