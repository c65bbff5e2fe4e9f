import { describe, expect, it } from "vitest";
import { createIdGenerator, newId } from "./ids";

const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("new identifiers", () => {
  it("are UUID v7 texts carrying the millisecond time", () => {
    const next = createIdGenerator({ now: () => 0x0123456789ab, randomBytes: () => new Uint8Array(16) });
    const id = next();
    expect(id).toMatch(UUID_V7);
    expect(id.replace(/-/g, "").slice(0, 12)).toBe("0123456789ab");
    expect(newId()).toMatch(UUID_V7);
  });

  it("increase within one millisecond and when the clock steps back", () => {
    const times = [5, 5, 5, 4, 6];
    const next = createIdGenerator({ now: () => times.shift() ?? 6, randomBytes: () => new Uint8Array(16).fill(0xff) });
    const ids = Array.from({ length: 5 }, next);
    expect([...ids].sort()).toEqual(ids);
    expect(new Set(ids).size).toBe(5);
  });
});
