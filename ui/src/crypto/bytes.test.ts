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
