// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { readRecents, recentsActions, recentsKey, useRecentsStore } from "./recentsStore";

const USER = "u1";
const WS = "w1";
const KEY = recentsKey(USER, WS);
const ids = (n: number) => Array.from({ length: n }, (_, i) => `r${i + 1}`);

/** The real local storage, with a count of the writes to it. */
function counting() {
  let writes = 0;
  return {
    storage: { setItem: (key: string, value: string) => (writes++, localStorage.setItem(key, value)) },
    writes: () => writes,
  };
}

beforeEach(() => {
  localStorage.clear();
  recentsActions.reset();
});

describe("touching a request", () => {
  it.each([
    { name: "adds the first one", before: [], touch: "a", after: ["a"], writes: 1 },
    { name: "puts a new one in front", before: ["a", "b"], touch: "c", after: ["c", "a", "b"], writes: 1 },
    { name: "moves a listed one to the front", before: ["a", "b", "c"], touch: "c", after: ["c", "a", "b"], writes: 1 },
    { name: "leaves the first one where it is, unwritten", before: ["a", "b"], touch: "a", after: ["a", "b"], writes: 0 },
    { name: "pushes the oldest out at the eleventh", before: ids(10), touch: "new", after: ["new", ...ids(9)], writes: 1 },
    { name: "keeps ten when a listed one moves up", before: ids(10), touch: "r10", after: ["r10", ...ids(9)], writes: 1 },
  ])("$name", ({ before, touch, after, writes }) => {
    localStorage.setItem(KEY, JSON.stringify(before));
    recentsActions.load(USER, WS);
    const { storage, writes: written } = counting();
    recentsActions.touch(USER, WS, touch, storage);
    expect(useRecentsStore.getState().byWorkspace[WS]).toEqual(after);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(writes ? after : before);
    expect(written()).toBe(writes);
  });

  it("keeps each workspace's list apart, and the list in memory when storage refuses the write", () => {
    recentsActions.load(USER, WS);
    recentsActions.load(USER, "w2");
    recentsActions.touch(USER, "w2", "x");
    recentsActions.touch(USER, WS, "y", { setItem: () => { throw new Error("quota"); } });
    expect(useRecentsStore.getState().byWorkspace).toEqual({ [WS]: ["y"], w2: ["x"] });
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(JSON.parse(localStorage.getItem(recentsKey(USER, "w2"))!)).toEqual(["x"]);
  });
});

describe("reading the stored list", () => {
  it.each([
    ['["a","b"]', ["a", "b"]],
    ['["a",1,null,{"id":"b"},"c"]', ["a", "c"]],
    ['{"a":1}', []],
    ["not json", []],
    [null, []],
  ])("%j gives %j", (stored, expected) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(readRecents(localStorage, KEY)).toEqual(expected);
  });

  it("gives an empty list when storage can't be read", () => {
    const broken = { getItem: () => { throw new Error("denied"); } };
    recentsActions.load(USER, WS, broken);
    expect(useRecentsStore.getState().byWorkspace[WS]).toEqual([]);
  });
});
