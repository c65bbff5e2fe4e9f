import { describe, expect, it } from "vitest";
import type { Text } from "@codemirror/state";
import { textLines } from "../../request/responseBody";
import { documentInSlices, withLines } from "./documentInSlices";

// Texts long enough to be split in several slices, and lines in slices as the pretty worker sends
// them: the document must hold every line once, none merged with its neighbour where slices meet.
const rows = Array.from({ length: 30_000 }, (_, i) => `  {\n    "id": ${i},\n    "name": "row ${i}"\n  },`);
const text = `[\n${rows.join("\n")}\n]`;
const crlf = `${text.replaceAll("\n", "\r\n")}\r\n`;
const inSlices = (lines: string[], size: number) => Array.from({ length: Math.ceil(lines.length / size) }, (_, i) => lines.slice(i * size, (i + 1) * size));
const fromSlices = async (slices: string[][]) => slices.reduce<Text | null>(withLines, null);

describe("the editor's document of a large text", () => {
  it.each<[string, string, () => Promise<Text | null>]>([
    ["a text split in slices", text, () => documentInSlices(text, () => false)],
    ["a text with CRLF line ends and a last line end", crlf, () => documentInSlices(crlf, () => false)],
    ["its lines in one slice", text, () => fromSlices([textLines(text)])],
    ["its lines in slices of 16,384", text, () => fromSlices(inSlices(textLines(text), 1 << 14))],
    ["lines in slices of one, empty lines among them", "a\n\nb\n\n", () => fromSlices(inSlices(textLines("a\n\nb\n\n"), 1))],
  ])("holds the lines of %s", async (_, whole, made) => {
    const doc = await made();
    expect(doc?.lines).toBe(textLines(whole).length);
    expect(doc?.toString()).toBe(whole.replaceAll("\r\n", "\n"));
  });

  it("stops when cancelled", async () => {
    expect(await documentInSlices(text, () => true)).toBeNull();
  });
});
