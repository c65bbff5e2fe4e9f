import { describe, expect, it } from "vitest";
import { textLines } from "../responseBody";
import { documentInSlices } from "./documentInSlices";

// Slices of lines as the pretty worker sends them, and texts long enough to be split in several
// slices: the document must hold every line once, none merged with its neighbour at a slice's end.
const rows = Array.from({ length: 30_000 }, (_, i) => `  {\n    "id": ${i},\n    "name": "row ${i}"\n  },`);
const text = `[\n${rows.join("\n")}\n]`;
const inSlices = (lines: string[], size: number) => Array.from({ length: Math.ceil(lines.length / size) }, (_, i) => lines.slice(i * size, (i + 1) * size));

describe("the editor's document of a large text", () => {
  it.each<[string, string, Parameters<typeof documentInSlices>[0]]>([
    ["a text", text, text],
    ["a text with CRLF line ends and a last line end", `${text.replaceAll("\n", "\r\n")}\r\n`, `${text.replaceAll("\n", "\r\n")}\r\n`],
    ["its lines in one slice", text, [textLines(text)]],
    ["its lines in slices of 16,384", text, inSlices(textLines(text), 1 << 14)],
    ["its lines in slices of one, empty lines among them", "a\n\nb\n\n", inSlices(textLines("a\n\nb\n\n"), 1)],
  ])("holds the lines of %s", async (_, whole, shown) => {
    const doc = await documentInSlices(shown, () => false);
    expect(doc?.lines).toBe(textLines(whole).length);
    expect(doc?.toString()).toBe(whole.replaceAll("\r\n", "\n"));
  });

  it("stops when cancelled", async () => {
    expect(await documentInSlices(inSlices(textLines(text), 10), () => true)).toBeNull();
  });
});
