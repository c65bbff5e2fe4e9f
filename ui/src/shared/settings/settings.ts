import { create } from "zustand";

export const SETTINGS_KEY = "vl.settings";

export const LAYOUTS = ["below", "right"] as const;
export type ResponseLayout = (typeof LAYOUTS)[number];

export const SIDEBAR_PANELS = ["collections", "environments", "history", "favourites"] as const;
export type SidebarPanel = (typeof SIDEBAR_PANELS)[number];

export interface RequestDefaults {
  timeoutMs: number;
  verifySsl: boolean;
  saveResponses: boolean;
}

export interface Settings {
  requests: RequestDefaults;
  layout: ResponseLayout;
  sidebar: SidebarPanel;
}

export const MIN_TIMEOUT_MS = 1;
export const MAX_TIMEOUT_MS = 600000;

export const defaultSettings: Readonly<Settings> = Object.freeze({
  requests: Object.freeze({ timeoutMs: 30000, verifySsl: true, saveResponses: true }),
  layout: "below",
  sidebar: "collections",
});

/**
 * A stored timeout: a number, or a text of decimal digits, that is a whole number in range.
 * Nothing else counts (not `true`, not "0x10", not "1e3").
 */
export function readTimeout(stored: unknown): number | null {
  let n: number;
  if (typeof stored === "number") n = stored;
  else if (typeof stored === "string" && /^\s*\d+\s*$/.test(stored)) n = Number(stored);
  else return null;
  return Number.isInteger(n) && n >= MIN_TIMEOUT_MS && n <= MAX_TIMEOUT_MS ? n : null;
}

function field(record: unknown, name: string): unknown {
  return record !== null && typeof record === "object" && !Array.isArray(record)
    ? (record as Record<string, unknown>)[name]
    : undefined;
}

/** Repairs a stored record field by field, so one bad field does not reset the others. */
export function repairSettings(stored: unknown): Settings {
  const requests = field(stored, "requests");
  const layout = field(stored, "layout");
  const sidebar = field(stored, "sidebar");
  return {
    requests: {
      timeoutMs: readTimeout(field(requests, "timeoutMs")) ?? defaultSettings.requests.timeoutMs,
      verifySsl: field(requests, "verifySsl") !== false,
      saveResponses: field(requests, "saveResponses") !== false,
    },
    layout: layout === "right" ? "right" : "below",
    sidebar: sidebar === "environments" || sidebar === "history" || sidebar === "favourites" ? sidebar : "collections",
  };
}

export function readSettings(storage: Pick<Storage, "getItem"> | null = safeLocalStorage()): Settings {
  let text: string | null;
  try {
    text = storage?.getItem(SETTINGS_KEY) ?? null;
  } catch {
    text = null;
  }
  if (text === null) return repairSettings(undefined);
  try {
    return repairSettings(JSON.parse(text));
  } catch {
    return repairSettings(undefined);
  }
}

function safeLocalStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function writeSettings(settings: Settings): void {
  try {
    safeLocalStorage()?.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The store keeps the new value for this run.
  }
}

export const useSettingsStore = create<Settings>(() => readSettings());

function update(change: (current: Settings) => Settings): void {
  const next = change(useSettingsStore.getState());
  useSettingsStore.setState(next, true);
  writeSettings(next);
}

export const settingsActions = {
  setRequestDefaults(change: Partial<RequestDefaults>): void {
    update((s) => ({ ...s, requests: { ...s.requests, ...change } }));
  },
  setLayout(layout: ResponseLayout): void {
    update((s) => ({ ...s, layout }));
  },
  setSidebar(sidebar: SidebarPanel): void {
    update((s) => ({ ...s, sidebar }));
  },
};
