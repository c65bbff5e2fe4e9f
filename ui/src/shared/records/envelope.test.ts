import { describe, expect, it } from "vitest";
import { ENVELOPE_DATA_MAX, Envelope, UploadEnvelope } from "./envelope";

const nonce = "A".repeat(32);
const issues = (result: { success: boolean; error?: { issues: { path: PropertyKey[]; message: string }[] } }) =>
  result.success ? [] : result.error!.issues.map((i) => `${i.path.join(".")}: ${i.message}`);

describe("Envelope records", () => {
  it("parses both versions and drops unknown keys", () => {
    expect(Envelope.parse({ v: 1, kv: 2, nonce, data: "AAAA", extra: true })).toEqual({ v: 1, kv: 2, nonce, data: "AAAA" });
    expect(Envelope.parse({ v: 0, data: "e30=" })).toEqual({ v: 0, data: "e30=" });
  });

  it.each([
    [{ v: 1, kv: 1, nonce: "A".repeat(31), data: "AAAA" }, ["nonce: Invalid base64"]],
    [{ v: 1, kv: 1, nonce: "A".repeat(33), data: "AAAA" }, ["nonce: Invalid base64"]],
    [{ v: 1, kv: 1, nonce: "A".repeat(36), data: "AAAA" }, ["nonce: Must be 24 bytes"]],
    [{ v: 1, kv: 0, nonce, data: "AAAA" }, ["kv: Too small: expected number to be >=1"]],
    [{ v: 1, kv: 1.5, nonce, data: "AAAA" }, ["kv: Invalid input: expected int, received number"]],
    [{ v: 1, kv: "1", nonce, data: "AAAA" }, ["kv: Invalid input: expected number, received string"]],
    [{ v: 1, kv: 1, nonce, data: "AAA" }, ["data: Invalid base64"]],
    [{ v: 0, data: "not base64!" }, ["data: Invalid base64"]],
    [{ v: 2, data: "AAAA" }, ["v: Invalid discriminator value. Expected '0' | '1'"]],
  ])("refuses %j", (value, expected) => {
    expect(issues(Envelope.safeParse(value))).toEqual(expected);
  });

  it("caps data read from the service at 2,800,000 characters, but not data sent to it", () => {
    const atCap = "A".repeat(ENVELOPE_DATA_MAX);
    // Whole groups of four, so the only fault is the length.
    const overCap = "A".repeat(ENVELOPE_DATA_MAX + 4);
    expect(Envelope.safeParse({ v: 1, kv: 1, nonce, data: atCap }).success).toBe(true);
    expect(issues(Envelope.safeParse({ v: 1, kv: 1, nonce, data: overCap }))).toEqual([
      "data: Too big: expected string to have <=2800000 characters",
    ]);
    expect(Envelope.safeParse({ v: 0, data: overCap }).success).toBe(false);
    expect(Envelope.safeParse({ v: 1, kv: 1, nonce, data: atCap + "A" }).success).toBe(false);
    expect(UploadEnvelope.safeParse({ v: 1, kv: 1, nonce, data: overCap }).success).toBe(true);
  });
});
