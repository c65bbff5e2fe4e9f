import { describe, expect, it } from "vitest";
import { syncItem } from "../../request/auth.testkit";
import { ancestorNames, favouriteRequests, itemName } from "./favouriteItems";

const shop = syncItem("c1", "collection", null, { name: "Shop" });
const gone = { ...syncItem("c2", "collection", null, { name: "Gone" }), deleted: true };
const folder = syncItem("f1", "folder", "c1", { name: "Carts" });
const inGone = syncItem("f2", "folder", "c2", { name: "Old" });
const zebra = syncItem("r1", "request", "f1", { name: "zebra" });
const apple = syncItem("r2", "request", "c1", { name: "Äpfel" });
const banana = syncItem("r3", "request", "f2", { name: "banana" });
const deleted = { ...syncItem("r4", "request", "c1", { name: "Deleted" }), deleted: true };
const unreadable = { ...syncItem("r5", "request", "c1", null), decodeError: "This item can’t be decrypted" };
const items = new Map([shop, gone, folder, inGone, zebra, apple, banana, deleted, unreadable].map((i) => [i.id, i]));

describe("the favourites panel's list", () => {
  it("lists the standing favourite requests by name, leaving out collections, folders, deleted, unreadable and unknown items", () => {
    const ids = new Set(["c1", "f1", "r1", "r2", "r3", "r4", "r5", "missing"]);
    expect(favouriteRequests(items, ids).map(itemName)).toEqual(["Äpfel", "banana", "zebra"]);
    // The set itself is the service's to change.
    expect(ids.size).toBe(8);
  });
});

describe("a row's location", () => {
  it.each([
    [zebra, ["Shop", "Carts"]],
    [apple, ["Shop"]],
    [shop, []],
    // Up through non-deleted items only.
    [banana, ["Old"]],
  ])("%#", (item, names) => {
    expect(ancestorNames(items, item)).toEqual(names);
  });

  it("ends at a cycle of parents", () => {
    const a = syncItem("a", "folder", "b", { name: "A" });
    const b = syncItem("b", "folder", "a", { name: "B" });
    const looped = new Map([a, b].map((i) => [i.id, i]));
    expect(ancestorNames(looped, a)).toEqual(["B"]);
  });
});
