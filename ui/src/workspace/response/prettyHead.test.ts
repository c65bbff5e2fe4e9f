import { describe, expect, it } from "vitest";
import { prettyJsonHead } from "./prettyHead";

const pretty = (value: unknown) => JSON.stringify(value, null, 2).split("\n");

describe("prettyJsonHead", () => {
  const rows = Array.from({ length: 300 }, (_, i) => ({ id: i, name: `row ${i} "q" \\ \t`, ok: i % 2 === 0, none: null, n: -i / 8, e: 1e21 * i, list: [], obj: {}, deep: [[{ a: [1] }]] }));
  const text = JSON.stringify(rows).replace(/,/g, ",\n ");

  it("gives the first lines of the pretty form from any start of the text, each line whole", () => {
    const whole = pretty(rows);
    for (const cut of [1, 2, 17, 100, 999, 4096, text.length - 1]) {
      const head = prettyJsonHead(text.slice(0, cut), 100_000)!;
      expect(head).toEqual(whole.slice(0, head.length));
    }
    expect(prettyJsonHead(text.slice(0, 5000), 40)).toEqual(whole.slice(0, 40));
    expect(prettyJsonHead(text, 1_000_000)).toEqual(whole);
    expect(prettyJsonHead(JSON.stringify({ a: "ü😀", b: [true, false] }), 100)).toEqual(pretty({ a: "ü😀", b: [true, false] }));
  });

  it.each([
    ["a number the engine writes otherwise", '[1.0, 2]'],
    ["an exponent written otherwise", '[1E3]'],
    ["minus zero", '[-0]'],
    ["an escaped slash", '["a\\/b"]'],
    ["a \\u escape", '["\\u0041"]'],
    ["a key repeated", '{"a": 1, "a": 2}'],
    ["a key that is an array index, moved first", '{"b": 1, "7": 2}'],
    ["a control character in a string", '["a\u0001"]'],
    ["text that is not JSON", '{"a": tru }'],
    ["text after the value", '{"a": 1} x'],
  ])("takes no start with %s", (_what, start) => {
    expect(prettyJsonHead(start, 100)).toBeNull();
  });
});
