import { describe, expect, it } from "vitest";
import { findMatches, findRows, rowOf } from "./LargeTextView";

const never = () => false;

describe("finding in a text given in parts", () => {
  it.each([
    ["in any case, in every part", ["ab\nAB", "xaB"], "ab", [[0, 0], [0, 3], [1, 1]]],
    ["the query's signs as they stand", ["a.b axb a.b"], "a.b", [[0, 0], [0, 8]]],
    ["matches that do not overlap", ["aaaa"], "aa", [[0, 0], [0, 2]]],
    ["nothing for an empty query", ["abc"], "", []],
  ])("%s", async (_name, parts, query, expected) => {
    const found = (await findMatches(parts, query, never))!;
    expect([...found.part].map((part, i) => [part, found.at[i]])).toEqual(expected);
  });

  it("names the row of a place, long lines broken into rows", async () => {
    const parts = [`a\n${"x".repeat(4500)}\n`, "b\nc"];
    const rows = (await findRows(parts, never))!;
    expect([0, 2, 2001, 4001, 4502].map((at) => rowOf(rows, 0, at))).toEqual([0, 1, 1, 2, 3]);
    expect([0, 2].map((at) => rowOf(rows, 1, at))).toEqual([4, 5]);
  });
});
