// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { readThemePreference, resolveTheme, setThemePreference } from "./theme";
import { ThemeProvider, useTheme } from "./ThemeProvider";

/** A system colour scheme that a test can switch. */
function fakeSystemScheme(light: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return light;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  window.matchMedia = (() => query) as unknown as typeof window.matchMedia;
  return {
    set(next: boolean) {
      light = next;
      for (const l of listeners) l();
    },
  };
}

function Show() {
  const { preference, resolved } = useTheme();
  return <p data-testid="theme">{`${preference}/${resolved}`}</p>;
}

beforeEach(() => {
  localStorage.clear();
  fakeSystemScheme(false);
});
afterEach(cleanup);

describe("theme preference", () => {
  it.each([
    [null, "system"],
    ["dark", "dark"],
    ["light", "light"],
    ["system", "system"],
    ["Light", "dark"],
    ["blue", "dark"],
  ])("reads stored %j as %j", (stored, expected) => {
    if (stored !== null) localStorage.setItem("vl.theme", stored);
    expect(readThemePreference()).toBe(expected);
  });

  it.each([
    ["dark", false, "dark"],
    ["light", false, "light"],
    ["system", false, "dark"],
    ["system", true, "light"],
    ["dark", true, "dark"],
  ] as const)("resolves %s with a light system %s to %s", (preference, light, expected) => {
    fakeSystemScheme(light);
    expect(resolveTheme(preference)).toBe(expected);
  });

  it("stores the preference and sets the root attribute at once", () => {
    setThemePreference("light");
    expect(localStorage.getItem("vl.theme")).toBe("light");
    expect(document.documentElement.dataset.theme).toBe("light");
  });
});

describe("ThemeProvider", () => {
  it("starts from the stored preference and follows the system live while on system", () => {
    const system = fakeSystemScheme(false);
    localStorage.setItem("vl.theme", "system");
    render(
      <ThemeProvider>
        <Show />
      </ThemeProvider>,
    );
    expect(screen.getByTestId("theme").textContent).toBe("system/dark");
    act(() => system.set(true));
    expect(screen.getByTestId("theme").textContent).toBe("system/light");
    expect(document.documentElement.dataset.theme).toBe("light");

    act(() => setThemePreference("dark"));
    expect(screen.getByTestId("theme").textContent).toBe("dark/dark");
    act(() => system.set(true));
    expect(document.documentElement.dataset.theme).toBe("dark");
  });

  it("fails outside the provider", () => {
    expect(() => render(<Show />)).toThrow("useTheme must be used inside <ThemeProvider>");
  });
});
