import { describe, expect, it } from "vitest";
import { detectMac, modKey, modKeyText, shortcutFor, type KeyPress, type ShortcutAction } from "./shortcuts";

/** A key press with its modifiers: C Ctrl, M Meta (Command), A Alt, S Shift. */
const press = (key: string, code: string, mods = ""): KeyPress => ({
  key,
  code,
  ctrlKey: mods.includes("C"),
  metaKey: mods.includes("M"),
  altKey: mods.includes("A"),
  shiftKey: mods.includes("S"),
});

describe("shortcutFor", () => {
  it.each<[string, KeyPress, "mac" | "pc", ShortcutAction | null]>([
    ["Ctrl+Alt+C toggles the console", press("c", "KeyC", "CA"), "pc", "console"],
    ["Command+Alt+C on a layout where Alt+C types ç", press("ç", "KeyC", "MA"), "mac", "console"],
    ["Ctrl+C alone is left to the page", press("c", "KeyC", "C"), "pc", null],
    ["Ctrl+K opens search", press("k", "KeyK", "C"), "pc", "search"],
    ["Ctrl+Shift+K opens search", press("K", "KeyK", "CS"), "pc", "search"],
    ["Ctrl+Alt+K is not search", press("k", "KeyK", "CA"), "pc", null],
    ["Ctrl+Enter sends", press("Enter", "Enter", "C"), "pc", "send"],
    ["Ctrl+Shift+Alt+Enter sends", press("Enter", "Enter", "CSA"), "pc", "send"],
    ["Ctrl+S saves", press("s", "KeyS", "C"), "pc", "save"],
    ["Ctrl+Shift+S saves", press("S", "KeyS", "CS"), "pc", "save"],
    ["Command+S saves on a Mac", press("s", "KeyS", "M"), "mac", "save"],
    ["Ctrl+S on a Mac is not Mod", press("s", "KeyS", "C"), "mac", null],
    ["Command+S elsewhere is not Mod", press("s", "KeyS", "M"), "pc", null],
    ["Ctrl+W closes the tab", press("w", "KeyW", "C"), "pc", "closeTab"],
    ["Ctrl+comma opens settings", press(",", "Comma", "C"), "pc", "settings"],
    ["Ctrl+T opens a new tab", press("t", "KeyT", "C"), "pc", "newTab"],
    ["Ctrl+Shift+T does nothing", press("T", "KeyT", "CS"), "pc", null],
    ["Ctrl+D duplicates", press("d", "KeyD", "C"), "pc", "duplicate"],
    ["Ctrl+Shift+D does nothing", press("D", "KeyD", "CS"), "pc", null],
    ["Ctrl+Tab goes to the next tab", press("Tab", "Tab", "C"), "pc", "nextTab"],
    ["Ctrl+Shift+Tab goes to the previous tab", press("Tab", "Tab", "CS"), "pc", "prevTab"],
    ["Ctrl+Shift+Tab as the web view reports it under X", press("Unidentified", "Tab", "CS"), "pc", "prevTab"],
    ["Ctrl+Tab on a Mac as well", press("Tab", "Tab", "C"), "mac", "nextTab"],
    ["Command+Tab on a Mac is the system's", press("Tab", "Tab", "M"), "mac", null],
    ["a plain letter is typing", press("s", "KeyS"), "pc", null],
  ])("%s", (_label, key, platform, action) => {
    expect(shortcutFor(key, platform === "mac")).toBe(action);
  });
});

describe("detectMac", () => {
  it.each<[string | undefined, string | undefined, boolean]>([
    ["MacIntel", "Mozilla/5.0 (X11; Linux x86_64)", true],
    ["Linux x86_64", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", false],
    ["", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", true],
    [undefined, "Mozilla/5.0 (Windows NT 10.0)", false],
    ["Win32", undefined, false],
  ])("platform %j, agent %j: %j", (platform, agent, mac) => {
    expect(detectMac(platform, agent)).toBe(mac);
  });
});

describe("shortcut labels", () => {
  it.each<[boolean, boolean, string, string]>([
    [true, false, "⌘T", "⌘T"],
    [true, true, "⌘⌥C", "⌘⌥C"],
    [false, false, "Ctrl T", "Ctrl+T"],
    [false, true, "Ctrl Alt C", "Ctrl+Alt+C"],
  ])("mac %s, alt %s: %s in menus, %s in text", (mac, alt, menu, text) => {
    const key = alt ? "C" : "T";
    expect(modKey(key, { alt }, mac)).toBe(menu);
    expect(modKeyText(key, { alt }, mac)).toBe(text);
  });
});
