import { beforeAll, describe, expect, it } from "vitest";
import { fromBase64, toBase64 } from "./bytes";
import { loadCrypto, sodium } from "./sodium";

beforeAll(loadCrypto);

/** The library's own strict decoder, as the reference: bytes, or "refused". */
function reference(text: string): Uint8Array | "refused" {
  try {
    if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return "refused";
    return sodium().from_base64(text, sodium().base64_variants.ORIGINAL);
  } catch {
    return "refused";
  }
}

describe("toBase64", () => {
  it("writes every byte string of lengths 0 to 64 as the library does", () => {
    for (let n = 0; n <= 64; n++) {
      const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 151 + n * 7) & 0xff);
      expect(toBase64(bytes)).toBe(sodium().to_base64(bytes, sodium().base64_variants.ORIGINAL));
    }
  });
});

describe("fromBase64", () => {
  it("gives back every byte string of lengths 0 to 64", () => {
    for (let n = 0; n <= 64; n++) {
      const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 151 + n * 7) & 0xff);
      expect(fromBase64(toBase64(bytes))).toEqual(bytes);
    }
  });

  it.each(["", "AA==", "AAA=", "AAAA", "/+/+", "AB==", "AAB=", "A===", "AB=C", "=AAA", "AAA", "AA A", "AA\nA", "AAé=", "AA-_", "AAAA===="])(
    "decides %j as the library's strict decoder does",
    (text) => {
      const expected = reference(text);
      if (expected === "refused") expect(() => fromBase64(text)).toThrow("Invalid base64");
      else expect(fromBase64(text)).toEqual(expected);
    },
  );
});

describe("fromBase64 over long texts", () => {
  // Long enough to be decoded in several slices; the flaw sits in a later slice.
  const bytes = Uint8Array.from({ length: 40_000 }, (_, i) => (i * 151) & 0xff);
  const text = Buffer.from(bytes).toString("base64");

  it("gives back every byte", () => {
    expect(fromBase64(text)).toEqual(bytes);
    // Without its last group (one byte, padded): no padding left.
    expect(fromBase64(text.slice(0, -4))).toEqual(bytes.subarray(0, bytes.length - 1));
  });

  it.each([
    ["a character outside the alphabet", "-"],
    ["a character outside ASCII", "é"],
    // Its low seven bits are "A": it must not be read as one.
    ["a character whose low bits spell a letter", "\u00c1"],
    ["a character beyond the first 256", "\u0141"],
  ])("refuses %s in a later slice", (_, bad) => {
    const at = 30_001;
    expect(() => fromBase64(text.slice(0, at) + bad + text.slice(at + 1))).toThrow("Invalid base64");
  });
});
