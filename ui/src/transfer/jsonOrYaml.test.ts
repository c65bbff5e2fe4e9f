import { parseDocument } from "yaml";
import { describe, expect, it } from "vitest";
import { parseJsonOrYaml } from "./jsonOrYaml";

const refusal = (message: string | RegExp) =>
  expect.objectContaining({ name: "ImportError", message: typeof message === "string" ? message : expect.stringMatching(message) });
const aliases = (count: number) => `base: &b 1\nlist:\n${"  - *b\n".repeat(count)}`;

describe("reading JSON or YAML", () => {
  it.each([
    ["JSON", '  {"a": [1, "x", null]}  ', { a: [1, "x", null] }],
    ["a JSON list", "[1, 2]", [1, 2]],
    ["a YAML flow mapping that is not JSON", "{a: 1, b: [x]}", { a: 1, b: ["x"] }],
    ["a YAML document", "openapi: 3.1.0\npaths:\n  /a:\n    get: {}\n", { openapi: "3.1.0", paths: { "/a": { get: {} } } }],
    ["YAML 1.2 scalars: yes and on stay texts, 010 is ten", "a: yes\nb: on\nc: 010\nd: 0o10\n", { a: "yes", b: "on", c: 10, d: 8 }],
    ["numeric keys as texts", "responses:\n  200: ok\n", { responses: { "200": "ok" } }],
    ["an empty text", "", null],
  ])("%s", (_name, text, value) => {
    expect(parseJsonOrYaml(text)).toEqual(value);
  });

  it.each([
    ["a: [1, 2\nb: {", "The file is not valid JSON or YAML (Flow sequence in block collection must be sufficiently indented and end with a ] at line 2, column 1:)."],
    ["a: 1\na: 2\n", "The file is not valid JSON or YAML (Map keys must be unique at line 2, column 1:)."],
    ["a: 1\n---\nb: 2\n", /^The file is not valid JSON or YAML \(Source contains multiple documents.*\)\.$/],
    // A text that starts as JSON and reads as neither gets JSON's message, not YAML's.
    ['{"a": 1,}x: [', /^The file is not valid JSON \(.+\)\.$/],
    ['[\n  {"name": "Shop", "item": [}\n]', /^The file is not valid JSON \(.+\)\.$/],
    ["a: *nowhere\n", /^The file is not valid JSON or YAML \(.+\)\.$/],
  ])("refuses %j", (text, message) => {
    expect(() => parseJsonOrYaml(text)).toThrow(refusal(message));
  });
});

describe("YAML aliases", () => {
  it("allows 100 alias nodes and refuses 101", () => {
    expect((parseJsonOrYaml(aliases(100)) as { list: number[] }).list).toEqual(Array(100).fill(1));
    expect(() => parseJsonOrYaml(aliases(101))).toThrow(
      refusal("The file is not valid JSON or YAML (the document has more than 100 aliases)."),
    );
  });

  it("refuses more than 100 aliases as such, even where they would also expand the document too far", () => {
    // Ten levels of ten aliases each (90), then 19 more: the 101st alias comes after the levels.
    let text = "l0: &l0 [value]\n";
    for (let level = 1; level < 10; level++) text += `l${level}: &l${level} [${Array(10).fill(`*l${level - 1}`).join(", ")}]\n`;
    text += `more: [${Array(19).fill("*l0").join(", ")}]\n`;
    expect(() => parseJsonOrYaml(text)).toThrow(refusal("The file is not valid JSON or YAML (the document has more than 100 aliases)."));
  });

  it("counts alias nodes, not the reader's weighted uses", () => {
    // 21 alias nodes; the reader's own rule (uses times aliases inside) would refuse this.
    const text = `a: &a x\nb: &b [${Array(10).fill("*a").join(", ")}]\nc: [${Array(11).fill("*b").join(", ")}]\n`;
    expect(() => parseDocument(text).toJS()).toThrow(/Excessive alias count/);
    const doc = parseJsonOrYaml(text) as { c: string[][] };
    expect(doc.c).toHaveLength(11);
    expect(doc.c.flat()).toEqual(Array(110).fill("x"));
  });

  it("refuses aliases of aliases that would expand the document exponentially, without expanding it", () => {
    // Ten levels of ten aliases each: 90 alias nodes, which would expand to 10^9 values.
    let text = "l0: &l0 [value]\n";
    for (let level = 1; level < 10; level++) text += `l${level}: &l${level} [${Array(10).fill(`*l${level - 1}`).join(", ")}]\n`;
    expect(() => parseJsonOrYaml(text)).toThrow(refusal("The YAML file's aliases would expand it by more than 20 MB; it cannot be imported."));
    // The same shape five levels deep (10^5 values) is read.
    const shallow = text.split("\n").slice(0, 5).join("\n");
    expect((parseJsonOrYaml(shallow) as { l4: unknown[] }).l4.flat(4)).toHaveLength(10_000);
  });

  it("weighs the texts that aliases repeat", () => {
    const text = `big: &big ${"x".repeat(250_000)}\nuses: [${Array(90).fill("*big").join(", ")}]\n`;
    expect(() => parseJsonOrYaml(text)).toThrow(refusal(/^The YAML file's aliases would expand it/));
    expect((parseJsonOrYaml(text.replace(/\*big, /g, "").replace("x".repeat(250_000), "x")) as { uses: string[] }).uses).toEqual(["x"]);
  });

  it("refuses an alias inside the node it refers to", () => {
    expect(() => parseJsonOrYaml("node: &n\n  child: *n\n")).toThrow(
      refusal("The file is not valid JSON or YAML (the alias *n is inside the node it refers to)."),
    );
  });

  it("resolves an alias to the last node with its anchor before it", () => {
    expect(parseJsonOrYaml("a: &x 1\nb: *x\nc: &x 2\nd: *x\n")).toEqual({ a: 1, b: 1, c: 2, d: 2 });
  });
});
