import { describe, expect, it } from "vitest";
import { descriptionText, ImportBuilder, ImportError, itemName, parseJsonText, toText } from "./importBuilder";

describe("value routines", () => {
  it.each([
    ["text", "text"],
    [12.5, "12.5"],
    [false, "false"],
    [null, ""],
    [undefined, ""],
    [{ a: [1, "x"] }, '{"a":[1,"x"]}'],
    [[1, 2], "[1,2]"],
  ])("toText(%j) is %j", (value, expected) => {
    expect(toText(value)).toBe(expected);
  });

  it.each([
    ["  Users  ", "fallback", "Users"],
    ["   ", "fallback", "fallback"],
    [42, "fallback", "fallback"],
    ["x".repeat(250), "fallback", "x".repeat(200)],
    [undefined, "y".repeat(201), "y".repeat(200)],
  ])("itemName(%j, %j)", (value, fallback, expected) => {
    expect(itemName(value, fallback)).toBe(expected);
  });

  it.each([
    ["plain", "plain"],
    [{ content: "from content", type: "text/markdown" }, "from content"],
    [{ type: "text/plain" }, ""],
    ["d".repeat(10_001), "d".repeat(10_000)],
  ])("descriptionText(%j)", (value, expected) => {
    expect(descriptionText(value)).toBe(expected);
  });

  it("refuses text that is not JSON", () => {
    expect(() => parseJsonText("{ nope")).toThrow(new ImportError("The file is not valid JSON."));
    expect(parseJsonText('{"a":1}')).toEqual({ a: 1 });
  });
});

describe("ImportBuilder", () => {
  it("gives each parent's items consecutive keys from a0 and records folder depth", () => {
    const b = new ImportBuilder();
    const c = b.add("collection", null, { name: "C" })!;
    const f = b.add("folder", c, { name: "F" })!;
    b.add("request", c, {});
    const inner = b.add("folder", f, { name: "G" })!;
    b.add("request", f, {});
    expect(b.items.map((i) => [i.type, i.sortKey])).toEqual([
      ["collection", "a0"],
      ["folder", "a0"],
      ["request", "a1"],
      ["folder", "a0"],
      ["request", "a1"],
    ]);
    expect(b.items[2]!.parentId).toBe(c);
    expect([b.folderDepthUnder(null), b.folderDepthUnder(c), b.folderDepthUnder(f), b.folderDepthUnder(inner)]).toEqual([0, 0, 1, 2]);
    expect(b.folderDepthUnder("unknown")).toBe(0);
    expect(b.items[2]!.payload).toMatchObject({ name: "New Request", method: "GET" });
  });

  it("allows nesting a folder only below eight folders", () => {
    const b = new ImportBuilder();
    let parent = b.add("collection", null, { name: "C" })!;
    for (let i = 0; i < 8; i++) {
      expect(b.canNestFolder(parent)).toBe(true);
      parent = b.add("folder", parent, { name: `F${i}` })!;
    }
    expect(b.canNestFolder(parent)).toBe(false);
  });

  it("skips an invalid item with a warning naming the first issue, each warning once", () => {
    const b = new ImportBuilder();
    expect(b.add("folder", null, { name: "  " }, "Blank")).toBeNull();
    expect(b.add("folder", null, { name: "  " }, "Blank")).toBeNull();
    expect(b.add("example", null, "not an object", "Ex")).toBeNull();
    b.warn("Later.");
    expect(b.items).toEqual([]);
    expect(b.warnings).toEqual([
      'Skipped folder "Blank": name Expected a name of 1 to 200 characters.',
      expect.stringMatching(/^Skipped example "Ex": \S.*\.$/),
      "Later.",
    ]);
  });
});
