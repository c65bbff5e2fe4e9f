// The workbench's keyboard shortcuts: which action a key press asks for.

export const SHORTCUT_ACTIONS = [
  "console",
  "search",
  "send",
  "save",
  "closeTab",
  "settings",
  "newTab",
  "duplicate",
  "prevTab",
  "nextTab",
] as const;
export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number];

/** What the rules read of a key press. */
export type KeyPress = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** Whether the platform text, else the user agent, names a Mac. */
export function detectMac(platform: string | undefined, userAgent: string | undefined): boolean {
  return /mac/i.test(platform || userAgent || "");
}

export const isMac = typeof navigator === "undefined" ? false : detectMac(navigator.platform, navigator.userAgent);

/** A Mod shortcut as menus and key caps show it: "⌘K" on a Mac, "Ctrl K" elsewhere. */
export const modKey = (key: string, { alt = false } = {}, mac: boolean = isMac): string =>
  mac ? `⌘${alt ? "⌥" : ""}${key}` : `Ctrl ${alt ? "Alt " : ""}${key}`;

/** The same in running text: "⌘T" on a Mac, "Ctrl+T" elsewhere. */
export const modKeyText = (key: string, { alt = false } = {}, mac: boolean = isMac): string =>
  mac ? modKey(key, { alt }, true) : `Ctrl+${alt ? "Alt+" : ""}${key}`;

/**
 * The action a key press asks for, or null. The rules are tried in order and the first that
 * matches decides, even when no view handles its action. Mod is Command on a Mac, else Ctrl.
 */
export function shortcutFor(press: KeyPress, mac: boolean = isMac): ShortcutAction | null {
  const mod = mac ? press.metaKey : press.ctrlKey;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  // The physical key, so that it works whatever character Alt makes of it.
  if (mod && press.altKey && press.code === "KeyC") return "console";
  if (mod && !press.altKey && key === "k") return "search";
  if (mod && key === "Enter") return "send";
  if (mod && key === "s") return "save";
  if (mod && key === "w") return "closeTab";
  if (mod && key === ",") return "settings";
  if (mod && !press.shiftKey && key === "t") return "newTab";
  if (mod && !press.shiftKey && key === "d") return "duplicate";
  // Ctrl on every platform, Command-Tab being the system's. The physical key too: with Shift,
  // the web view names the key "Unidentified" (X gives ISO_Left_Tab).
  if (press.ctrlKey && (key === "Tab" || press.code === "Tab")) return press.shiftKey ? "prevTab" : "nextTab";
  return null;
}
