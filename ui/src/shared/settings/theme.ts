export const THEME_KEY = "vl.theme";

export const THEMES = ["dark", "light", "system"] as const;
export type Theme = (typeof THEMES)[number];
export type ResolvedTheme = "dark" | "light";

const LIGHT_QUERY = "(prefers-color-scheme: light)";

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/**
 * The stored preference. A device nobody has signed in on yet follows the system, as a new
 * account does: the screens before sign-in and after it then look the same.
 */
export function readThemePreference(): Theme {
  try {
    const stored = storage()?.getItem(THEME_KEY);
    if (stored === null || stored === undefined) return "system";
    return stored === "light" || stored === "system" || stored === "dark" ? stored : "dark";
  } catch {
    return "dark";
  }
}

function systemPrefersLight(): boolean {
  return typeof matchMedia === "function" && matchMedia(LIGHT_QUERY).matches;
}

export function resolveTheme(preference: Theme): ResolvedTheme {
  if (preference === "system") return systemPrefersLight() ? "light" : "dark";
  return preference;
}

export function applyResolvedTheme(resolved: ResolvedTheme): void {
  if (typeof document !== "undefined") document.documentElement.dataset.theme = resolved;
}

type PreferenceListener = (preference: Theme) => void;
const preferenceListeners = new Set<PreferenceListener>();

/** Tells every theme provider of a new preference; answers the function that stops. */
export function onThemePreference(listener: PreferenceListener): () => void {
  preferenceListeners.add(listener);
  return () => preferenceListeners.delete(listener);
}

export function setThemePreference(preference: Theme): void {
  try {
    storage()?.setItem(THEME_KEY, preference);
  } catch {
    // The device keeps the theme for this run.
  }
  applyResolvedTheme(resolveTheme(preference));
  for (const listener of [...preferenceListeners]) listener(preference);
}

/** Calls back whenever the system's colour scheme changes; answers the function that stops. */
export function onSystemSchemeChange(callback: () => void): () => void {
  if (typeof matchMedia !== "function") return () => undefined;
  const query = matchMedia(LIGHT_QUERY);
  query.addEventListener("change", callback);
  return () => query.removeEventListener("change", callback);
}
