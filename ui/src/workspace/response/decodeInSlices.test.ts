import { describe, expect, it } from "vitest";
import type { HttpHeader } from "../../shared/http";
import { decodeResponseBody } from "../../request/responseBody";
import { decodeBodyInSlices } from "./decodeInSlices";
import { findRows } from "./LargeTextView";

const encode = (text: string) => new TextEncoder().encode(text);
/** The bytes in parts of `size`, as the host hands a large body over (a part may cut a character). */
const inParts = (bytes: Uint8Array, size: number) => Array.from({ length: Math.ceil(bytes.length / size) }, (_, i) => bytes.subarray(i * size, (i + 1) * size));
const json: HttpHeader[] = [{ name: "content-type", value: "application/json" }];

// About 1.6 MB of short lines with two-, three- and four-byte characters, so that part and slice
// ends fall inside characters and inside lines.
const lines = Array.from({ length: 40_000 }, (_, i) => `{"id":${i},"name":"é€😀 row ${i}"}`);
const text = lines.join("\n") + "\n";
const bytes = encode(text);

describe("decoding a large body in slices", () => {
  it.each([
    ["one part", [bytes]],
    ["parts of a mebibyte", inParts(bytes, 1 << 20)],
    ["parts of an odd size", inParts(bytes, 300_001)],
  ])("gives the whole text from %s, its slices ending at line ends, a row per line", async (_, parts) => {
    const sliced = await decodeBodyInSlices(parts, json, () => false);
    if (sliced?.kind !== "text") throw new Error(`decoded as ${sliced?.kind}`);
    expect(sliced.parts.join("")).toBe(text);
    expect(sliced.parts.length).toBeGreaterThan(1);
    expect(sliced.parts.every((part) => part.endsWith("\n"))).toBe(true);
    // Each line is one row, and the empty one after the last line end.
    expect((await findRows(sliced.parts, () => false))?.start.length).toBe(lines.length + 1);
  });

  it.each<[string, Uint8Array[], HttpHeader[]]>([
    ["a non-textual type", [encode("plain")], [{ name: "content-type", value: "application/octet-stream" }]],
    ["invalid UTF-8 without a type, in the last part", [...inParts(bytes, 1 << 20), Uint8Array.from([0xff])], []],
    ["a body cut inside a character without a type", inParts(bytes.subarray(0, bytes.lastIndexOf(0xf0) + 2), 1 << 20), []],
    ["a NUL without a type", [bytes, Uint8Array.from([0x61, 0x00])], []],
  ])("answers binary, as decoding it whole does, for %s", async (_, parts, headers) => {
    const size = parts.reduce((sum, part) => sum + part.length, 0);
    expect(decodeResponseBody(parts, headers)).toEqual({ kind: "binary", size });
    expect(await decodeBodyInSlices(parts, headers, () => false)).toEqual({ kind: "binary", size });
  });
});
