import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import {
  applyResolvedTheme,
  onSystemSchemeChange,
  onThemePreference,
  readThemePreference,
  resolveTheme,
  setThemePreference,
  type ResolvedTheme,
  type Theme,
} from "./theme";

export interface ThemeState {
  preference: Theme;
  resolved: ResolvedTheme;
  setPreference: (preference: Theme) => void;
}

const ThemeContext = createContext<ThemeState | null>(null);

const systemTheme = () => resolveTheme("system");

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [preference, setPreference] = useState<Theme>(readThemePreference);
  const system = useSyncExternalStore(onSystemSchemeChange, systemTheme, () => "dark" as const);
  const resolved: ResolvedTheme = preference === "system" ? system : preference;

  useEffect(() => onThemePreference(setPreference), []);
  useEffect(() => applyResolvedTheme(resolved), [resolved]);

  const value = useMemo(() => ({ preference, resolved, setPreference: setThemePreference }), [preference, resolved]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  const theme = useContext(ThemeContext);
  if (!theme) throw new Error("useTheme must be used inside <ThemeProvider>");
  return theme;
}
