import { describe, expect, it } from "vitest";
import { base64ByteLength, isBase64 } from "./base64";
import { base64OfBytes } from "./base64Records";

describe("canonical Base64", () => {
  it.each([
    ["", true],
    ["AAAA", true],
    ["AA==", true],
    ["AAA=", true],
    ["AA", false],
    ["AAA", false],
    ["A===", false],
    ["====", false],
    ["AA==AAAA", false],
    ["AA=A", false],
    ["AA-_", false],
    ["AAAA\n", false],
    [" AAAA", false],
  ])("%j is Base64: %s", (text, valid) => {
    expect(isBase64(text)).toBe(valid);
  });

  it("counts decoded bytes from length and padding", () => {
    expect([base64ByteLength(""), base64ByteLength("AAAA"), base64ByteLength("AAA="), base64ByteLength("AA==")]).toEqual([
      0, 3, 2, 1,
    ]);
  });

  it.each([
    ["A".repeat(43) + "=", null],
    ["A".repeat(40) + "AA==", "Must be 32 bytes"],
    ["A".repeat(44), "Must be 32 bytes"],
    ["A".repeat(43), "Invalid base64"],
    [12, "Invalid input: expected string, received number"],
  ])("base64 of 32 bytes: %j gives %j", (value, message) => {
    const result = base64OfBytes(32).safeParse(value);
    expect(result.success ? null : result.error.issues.map((i) => i.message).join("; ")).toBe(message);
  });
});
