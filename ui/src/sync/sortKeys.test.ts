import { describe, expect, it } from "vitest";
import { keyAfter, keyBefore, keyBetween, MAX_SORT_KEY_LENGTH, placeAmongSiblings, type KeyedSibling } from "./sortKeys";

const SMALLEST = "A" + "0".repeat(26);
const LARGEST = "z" + "z".repeat(26);

describe("keyBetween", () => {
  it.each([
    [null, null, "a0"],
    ["a0", null, "a1"],
    ["az", null, "b00"],
    ["Zz", null, "a0"],
    [null, "a0", "Zz"],
    ["a0", "a1", "a0V"],
    ["a1", "a0", "a0V"],
    ["a0", "a0V", "a0G"],
    [null, "a0V", "a0"],
    [null, SMALLEST + "1", SMALLEST + "0V"],
    [LARGEST, null, LARGEST + "V"],
    ["a0", "b00", "a1"],
    ["ay", "b00", "az"],
    ["az", "b00", "azV"],
  ])("between %s and %s lies %s", (a, b, expected) => {
    const key = keyBetween(a, b);
    expect(key).toBe(expected);
    const [lo, hi] = a !== null && b !== null && a > b ? [b, a] : [a, b];
    if (lo !== null) expect(key > lo).toBe(true);
    if (hi !== null) expect(key < hi).toBe(true);
  });

  it.each([
    ["0", null, "invalid order key head: 0"],
    [null, "#a", "invalid order key head: #"],
    ["b0", null, "invalid order key: b0"],
    ["a10", null, "invalid order key: a10"],
    [null, SMALLEST, "invalid order key: " + SMALLEST],
    ["a0-", null, "invalid order key: a0-"],
    ["a0V", "a0V", "V >= V"],
    ["a0", "a0", " >= "],
  ])("refuses %s and %s with %j", (a, b, message) => {
    expect(() => keyBetween(a, b)).toThrow(new Error(message));
  });
});

describe("keyAfter and keyBefore", () => {
  it.each([
    [[], "a0", "a0"],
    [["a0"], "a1", "Zz"],
    [["az"], "b00", "ay"],
    [["a5", "a1", "a3"], "a6", "a0"],
  ])("of %j: after %s, before %s", (keys, after, before) => {
    expect(keyAfter(keys)).toBe(after);
    expect(keyBefore(keys)).toBe(before);
  });
});

/** Keys of neighbours close enough that the key between them needs more than the service allows. */
function crowdedPair(): [string, string] {
  const lo = "a0";
  let hi = "a1";
  while (keyBetween(lo, hi).length <= MAX_SORT_KEY_LENGTH) hi = keyBetween(lo, hi);
  return [lo, hi];
}

const siblings = (...keys: string[]): KeyedSibling[] => keys.map((sortKey, i) => ({ id: `s${i}`, sortKey }));

function assertOrdered(keys: string[]): void {
  for (let i = 1; i < keys.length; i++) expect(keys[i - 1]! < keys[i]!, `${keys[i - 1]} < ${keys[i]}`).toBe(true);
}

describe("placeAmongSiblings", () => {
  it.each([
    ["first of none", [], 0, "a0"],
    ["last", ["a0", "a1"], 2, "a2"],
    ["first", ["a0", "a1"], 0, "Zz"],
    ["between", ["a0", "a1"], 1, "a0V"],
    ["between two equal keys: after both", ["a0", "a1", "a1", "a2"], 2, "a1V"],
    ["between equal keys at the end: after all of them", ["a1", "a1", "a1"], 1, "a2"],
  ])("%s", (_name, keys, index, expected) => {
    expect(placeAmongSiblings(siblings(...keys), index)).toEqual({ sortKey: expected, rekeyed: [] });
  });

  it("rebalances the siblings instead of making a key longer than the service accepts", () => {
    const [lo, hi] = crowdedPair();
    const result = placeAmongSiblings(siblings(lo, hi, "a2"), 1);
    expect(result).toEqual({
      sortKey: "a1",
      rekeyed: [
        { id: "s1", sortKey: "a2" },
        { id: "s2", sortKey: "a3" },
      ],
    });
  });

  it("rebalances when a neighbour carries an invalid key", () => {
    const result = placeAmongSiblings(siblings("a0", "a10"), 2);
    expect(result).toEqual({ sortKey: "a2", rekeyed: [{ id: "s1", sortKey: "a1" }] });
  });

  it("keeps every key ordered and within bounds over many insertions at one place", () => {
    // Repeated insertion just after the first item is the worst case for key growth.
    let list: KeyedSibling[] = siblings("a0", "a1");
    let rebalances = 0;
    for (let n = 0; n < 3000; n++) {
      const { sortKey, rekeyed } = placeAmongSiblings(list, 1);
      if (rekeyed.length > 0) rebalances++;
      const newKeys = new Map(rekeyed.map((r) => [r.id, r.sortKey]));
      list = list.map((s) => ({ id: s.id, sortKey: newKeys.get(s.id) ?? s.sortKey }));
      list.splice(1, 0, { id: `n${n}`, sortKey });
      expect(sortKey.length).toBeLessThanOrEqual(MAX_SORT_KEY_LENGTH);
    }
    expect(rebalances).toBeGreaterThan(0);
    assertOrdered(list.map((s) => s.sortKey));
    expect(list[1]!.id).toBe("n2999");
  });
});
