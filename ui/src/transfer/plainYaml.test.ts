import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { parseDocument, stringify } from "yaml";
import { readPlainYaml } from "./plainYaml";
import { corpusFolder } from "./testCorpus";

/** What the full reader makes of a text, with the options the importer gives it. */
const fullValue = (text: string) => parseDocument(text, { uniqueKeys: true }).toJS({ maxAliasCount: -1 }) as unknown;

describe("the quick YAML reader", () => {
  it.each([
    ["block mappings and sequences", "a:\n  b: 1\n  c:\n    - x\n    -   d: 2\n        e: 3\n    -\n      f: g\n    -\nh:\n- 1\n- 2\n"],
    ["a whole document indented, after a start marker and comments", "--- # start\n# c\n  a: 1\n\n  b: 2 # c\n"],
    ["YAML 1.2 core scalars", "a: yes\nb: 010\nc: 0o10\nd: 0x1f\ne: -0\nf: .5\ng: 1e3\nh: -.inf\ni: .NaN\nj: +1\nk: ~\nl:\nm: NULL\nn: nULL\no: True\np: tRUE\nq: 2001-12-14\nr: 1_000\ns: 12345678901234567890\n"],
    ["keys that are not texts, as texts", "200: a\n~: b\n1.0: c\n0x1F: d\ntrue: e\n"],
    ["plain texts with colons, dashes and hashes", "a: http://x.y/z?q=1#f\nb: x:y\nc: -x\nd: ?y\ne: :z\nf: x#y\ng: 1:30\n"],
    ["quoted keys and texts", "\"quoted key\": 'it''s'\n'single': \"a\\u00e9\\x41\\/\\ \\U0001F600\"\nc: \"x\" # c\nd: '#x'\ne: '   '\n"],
    ["plain texts over several lines", "a: x\n\n  y\n   z\nb: c\n  - d\nc:\n  e\n  f\n"],
    ["quoted texts over several lines", "a: \"x\\\n  y\"\nb: \"x\n\n  y\"\nc: 'x\n  y'\nd: \"x \\\n  y\"\ne: 'x\n\n  y'\n"],
    ["literal blocks and their chomping", "a: |\n  x\n  # not a comment\n\n    y\nb: |-\n  x\n\n\nc: |+\n  x\n\nd: |\n\n  x\ne: |\n  x\n    \n  y\nf: |\n  x\n # a comment\n"],
    ["folded blocks", "a: >\n  x\n  y\n\n  z\nb: >-\n  x\n  y\n   z\n  w\nc: >\n\n  x\nd: >\n  x\n\n   y\n\n  z\ne: >\n  x\n  \n  y\n"],
    ["blocks in sequences", "- |\n  x\n- >-\n  x\n  y\n- z\n"],
    ["flow collections on one line", "a: [1, 'x', \"y\", {b: c}, [], {}] # c\nb: {\"c\": 1, 'd': [a#b]}\n"],
    ["Windows line breaks", "a: x\r\nb: >\r\n  y\r\n  z\r\n"],
    ["a text alone", "hello"],
    ["nothing but comments", "# only\n"],
  ])("reads %s as the full reader does", (_name, text) => {
    const quick = readPlainYaml(text);
    expect(quick).not.toBeNull();
    expect(quick!.value).toEqual(fullValue(text));
  });

  it.each([
    ["an anchor", "a: &x 1\nb: *x\n"],
    ["a tag", "a: !!str 1\n"],
    ["a directive", "%YAML 1.2\n---\na: 1\n"],
    ["a document end", "a: 1\n...\n"],
    ["a second document", "a: 1\n---\nb: 2\n"],
    ["a duplicate key", "a: 1\na: 2\n"],
    ["a duplicate key in a flow", "a: {b: 1, b: 2}\n"],
    ["keys equal as texts only", "1: a\n'1': b\n"],
    ["a key that would set the prototype", "__proto__: 1\n"],
    ["a merge key", "<<: {b: 1}\n"],
    ["a tab", "a:\tb\n"],
    ["a complex key", "? a\n: b\n"],
    ["a compact nested sequence", "- - a\n"],
    ["a flow over several lines", "a: [\n  x]\n"],
    ["a flow with a trailing comma", "a: [1, 2,]\n"],
    ["a flow key without a value", "a: {b}\n"],
    ["a mapping inside a flow sequence", "a: [b: c]\n"],
    ["a mapping in a compact mapping", "a: b: c\n"],
    ["items out of line", "a:\n  b: 1\n c: 2\n"],
    ["text after a quoted scalar", "a: 'x' y\n"],
    ["a comment against a quote", "a: \"x\"#c\n"],
    ["an unknown escape", "a: \"\\q\"\n"],
    ["more-indented empty lines before a block", "a: |\n    \n  x\n"],
    ["a flow document", "{a: 1}\n"],
  ])("leaves %s to the full reader", (_name, text) => {
    expect(readPlainYaml(text)).toBeNull();
  });
});

const corpus = corpusFolder("openapi");

describe.skipIf(!corpus)("the quick YAML reader on published documents", () => {
  // Listed only where the corpus is there: a skipped block's body still runs while tests are collected.
  const yamlFiles = corpus
    ? ["v3.0", "v3.1", "v2.0/yaml"].flatMap((folder) =>
        readdirSync(join(corpus, folder)).filter((f) => /\.ya?ml$/.test(f)).map((f) => join(folder, f)),
      )
    : [];

  it.each(yamlFiles)("gives what the full reader gives for %s, or leaves it to it", (file) => {
    const text = readFileSync(join(corpus!, file), "utf8");
    const quick = readPlainYaml(text);
    if (quick) expect(quick.value).toEqual(fullValue(text));
  });

  it("reads the large payments document written as YAML, and a part of it in other styles", () => {
    const doc = JSON.parse(readFileSync(join(corpus!, "large", "stripe-spec3-2021-10.json"), "utf8")) as { components: { schemas: object } };
    const part = { schemas: Object.fromEntries(Object.entries(doc.components.schemas).slice(0, 150)) };
    for (const [value, options] of [[doc, {}], [part, { lineWidth: 40, minContentWidth: 10 }], [part, { singleQuote: true, indentSeq: false, indent: 4 }]] as const) {
      const quick = readPlainYaml(stringify(value, { aliasDuplicateObjects: false, ...options }));
      expect(quick).not.toBeNull();
      expect(quick!.value).toEqual(value);
    }
  });
});
