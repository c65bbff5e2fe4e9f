import { describe, expect, it } from "vitest";
import { clampFirst, readShares, sharesFor, writeShares, type PaneLimits } from "./splitSizes";

// The workbench's sidebar: 200 to 480 px beside a tabs area of at least 480 px.
const SIDEBAR: PaneLimits = { minSizes: [200, 480], maxFirst: 480 };

function memoryStorage(initial: Record<string, string> = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), map };
}

describe("clampFirst", () => {
  it.each<[string, number, number, number]>([
    ["within the limits", 300, 1280, 300],
    ["never narrower than its minimum", 50, 1280, 200],
    ["never wider than its maximum", 900, 1920, 480],
    ["leaves the second pane its minimum", 480, 800, 320],
    ["keeps its own minimum when the split is too small for both", 300, 600, 200],
  ])("%s", (_label, first, total, expected) => {
    expect(clampFirst(first, total, SIDEBAR)).toBe(expected);
  });

  it("has no maximum of its own unless given one", () => {
    expect(clampFirst(1000, 1200, { minSizes: [120, 120] })).toBe(1000);
  });
});

describe("sharesFor", () => {
  it.each<[number, number, [number, number]]>([
    [256, 1280, [20, 80]],
    [900, 1280, [37.5, 62.5]],
    [10, 1000, [20, 80]],
  ])("a first pane of %i px in %i px", (first, total, shares) => {
    expect(sharesFor(first, total, SIDEBAR)).toEqual(shares);
  });
});

describe("stored sizes", () => {
  it("are written as the shares of both panes under the split's id", () => {
    const storage = memoryStorage();
    writeShares("workbench-sidebar", [30, 70], storage);
    expect(JSON.parse(storage.map.get("vl.layout.workbench-sidebar")!)).toEqual({ "workbench-sidebar-a": 30, "workbench-sidebar-b": 70 });
    expect(readShares("workbench-sidebar", [22, 78], storage)).toEqual([30, 70]);
  });

  it.each<[string, string | undefined]>([
    ["nothing stored", undefined],
    ["text that is not JSON", "{"],
    ["another split's panes", JSON.stringify({ "other-a": 30, "other-b": 70 })],
    ["a share that is not a number", JSON.stringify({ "s-a": "30", "s-b": 70 })],
    ["a share above 100", JSON.stringify({ "s-a": 130, "s-b": 70 })],
    ["null", "null"],
  ])("fall back to the defaults for %s", (_label, stored) => {
    const storage = memoryStorage(stored === undefined ? {} : { "vl.layout.s": stored });
    expect(readShares("s", [22, 78], storage)).toEqual([22, 78]);
  });

  it("ignore a storage that fails", () => {
    const failing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readShares("s", [50, 50], failing)).toEqual([50, 50]);
    expect(() => writeShares("s", [40, 60], failing)).not.toThrow();
  });
});
