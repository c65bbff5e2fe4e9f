import { beforeEach, describe, expect, it } from "vitest";
import { CONSOLE_LIMIT, consoleActions, consoleTime, resetConsole, useConsoleStore } from "./consoleStore";

const log = (text: string) => ({ kind: "log" as const, ts: 0, level: "log" as const, text, source: "test" });
const texts = () => useConsoleStore.getState().items.map((e) => (e.kind === "request" ? e.url : e.text));
const ids = () => useConsoleStore.getState().items.map((e) => e.id);

beforeEach(() => resetConsole());

describe("the console", () => {
  it("keeps the newest 5000 entries, adding in the given order", () => {
    consoleActions.add(...Array.from({ length: CONSOLE_LIMIT }, (_, i) => log(String(i + 1))));
    consoleActions.add(log("5001"));
    const items = texts();
    expect(items).toHaveLength(CONSOLE_LIMIT);
    expect([items[0], items.at(-1)]).toEqual(["2", "5001"]);
  });

  it("never gives an id twice, also not after clearing", () => {
    consoleActions.add(log("a"), log("b"));
    const [first, second] = ids();
    expect(second).toBe(first! + 1);
    consoleActions.clear();
    expect(texts()).toEqual([]);
    consoleActions.add(log("c"));
    expect(ids()).toEqual([second! + 1]);
  });

  it("opens, closes and flips", () => {
    consoleActions.toggle();
    expect(useConsoleStore.getState().open).toBe(true);
    consoleActions.toggle(true);
    expect(useConsoleStore.getState().open).toBe(true);
    consoleActions.toggle();
    expect(useConsoleStore.getState().open).toBe(false);
  });

  it("is emptied and closed at sign-out", () => {
    consoleActions.add(log("secret header"));
    consoleActions.toggle(true);
    resetConsole();
    expect(useConsoleStore.getState()).toMatchObject({ items: [], open: false });
  });

  it("shows times of day with milliseconds", () => {
    expect(consoleTime(new Date(2026, 0, 2, 3, 4, 5, 6).getTime())).toBe("03:04:05.006");
    expect(consoleTime(new Date(2026, 0, 2, 23, 59, 59, 999).getTime())).toBe("23:59:59.999");
  });
});
