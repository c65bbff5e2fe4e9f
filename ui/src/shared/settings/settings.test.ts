import { describe, expect, it } from "vitest";
import { defaultSettings, readSettings } from "./settings";

const stored = (text: string | null) => ({ getItem: () => text });
const withRequests = (requests: Record<string, unknown>) => stored(JSON.stringify({ requests }));

describe("readSettings", () => {
  it.each([
    ["nothing stored", null],
    ["text that is not JSON", "{not json"],
    ["a JSON array", "[1,2]"],
    ["JSON null", "null"],
  ])("answers the defaults for %s", (_label, text) => {
    expect(readSettings(stored(text))).toEqual(defaultSettings);
  });

  it("answers the defaults when storage cannot be read", () => {
    const broken = {
      getItem: () => {
        throw new Error("SecurityError");
      },
    };
    expect(readSettings(broken)).toEqual(defaultSettings);
  });

  it.each([
    [5000, 5000],
    ["5000", 5000],
    [1, 1],
    [600000, 600000],
    [0, 30000],
    [600001, 30000],
    [1.5, 30000],
    ["abc", 30000],
    [true, 30000],
    ["0x10", 30000],
    ["1e3", 30000],
    ["", 30000],
    [null, 30000],
    [-5, 30000],
  ])("reads a stored timeout of %j as %j", (value, expected) => {
    expect(readSettings(withRequests({ timeoutMs: value })).requests.timeoutMs).toBe(expected);
  });

  it.each([
    [false, false],
    [true, true],
    ["false", true],
    [0, true],
    [undefined, true],
  ])("reads a stored switch of %j as %j", (value, expected) => {
    const settings = readSettings(withRequests({ verifySsl: value, saveResponses: value }));
    expect(settings.requests.verifySsl).toBe(expected);
    expect(settings.requests.saveResponses).toBe(expected);
  });

  it.each([
    [{ layout: "right" }, "right", "collections"],
    [{ layout: "left" }, "below", "collections"],
    [{ sidebar: "history" }, "below", "history"],
    [{ sidebar: "favourites", layout: "right" }, "right", "favourites"],
    [{ sidebar: "HISTORY" }, "below", "collections"],
  ])("repairs %j field by field", (record, layout, sidebar) => {
    const settings = readSettings(stored(JSON.stringify(record)));
    expect(settings).toEqual({ ...defaultSettings, layout, sidebar });
  });

  it("keeps good fields beside bad ones", () => {
    const settings = readSettings(
      stored(JSON.stringify({ requests: { timeoutMs: "x", verifySsl: false }, layout: "right", extra: 1 })),
    );
    expect(settings).toEqual({
      requests: { timeoutMs: 30000, verifySsl: false, saveResponses: true },
      layout: "right",
      sidebar: "collections",
    });
  });
});
