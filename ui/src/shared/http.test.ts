import { describe, expect, it } from "vitest";
import { bodyLength, bodyStart, joinBody, type BodyBytes } from "./http";

describe("a body in parts", () => {
  const parts: BodyBytes = [Uint8Array.of(1, 2, 3), new Uint8Array(0), Uint8Array.of(4, 5), Uint8Array.of(6)];

  it.each<[string, BodyBytes, number, number[]]>([
    ["nothing", parts, 0, []],
    ["inside the first part", parts, 2, [1, 2]],
    ["the first part exactly", parts, 3, [1, 2, 3]],
    ["across an empty part and into the next", parts, 4, [1, 2, 3, 4]],
    ["more than there is", parts, 10, [1, 2, 3, 4, 5, 6]],
    ["from a first part that is empty", [new Uint8Array(0), Uint8Array.of(7, 8)], 1, [7]],
    ["from no parts", [], 5, []],
  ])("starts with %s", (_, body, limit, start) => {
    expect([...bodyStart(body, limit)]).toEqual(start);
  });

  it("joins whole, and a single part is its own array", () => {
    expect([...joinBody(parts)]).toEqual([1, 2, 3, 4, 5, 6]);
    expect(bodyLength(parts)).toBe(6);
    const single = Uint8Array.of(9, 9);
    expect(joinBody([single])).toBe(single);
  });
});
