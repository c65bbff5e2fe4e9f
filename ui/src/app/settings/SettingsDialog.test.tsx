// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createDesktopBridge } from "../../platform/desktopBridge";
import { useBridge } from "../../platform/BridgeContext";
import type { IpcTransport } from "../../platform/ipc";
import { defaultSettings, useSettingsStore } from "../../shared/settings/settings";
import { createQueryClient } from "../queryClient";
import { RootProviders } from "../RootProviders";
import { SettingsDialog } from "../../workspace/settings";

const host: IpcTransport = {
  invoke: async () => {
    throw "not here";
  },
  listen: async () => async () => undefined,
};

function open() {
  render(
    <RootProviders bridge={createDesktopBridge({ transport: host })} queryClient={createQueryClient()}>
      <SettingsDialog open onOpenChange={() => undefined} />
    </RootProviders>,
  );
}

beforeEach(() => {
  localStorage.clear();
  window.matchMedia = (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as never;
  useSettingsStore.setState(structuredClone(defaultSettings) as never, true);
});
afterEach(cleanup);

describe("SettingsDialog", () => {
  it("opens on Account and lists its six pages in order", () => {
    open();
    expect(screen.getByRole("heading", { name: "Account" })).toBeInTheDocument();
    expect(screen.getAllByTestId(/^settings-nav-/).map((b) => b.textContent)).toEqual([
      "Account",
      "Appearance",
      "Requests",
      "Security",
      "Encryption",
      "About",
    ]);
  });

  it.each([
    ["1234.6", 1235],
    ["700000", 30000],
    ["0", 30000],
    ["", 30000],
  ])("stores a typed timeout of %j as %j", (typed, stored) => {
    open();
    fireEvent.click(screen.getByTestId("settings-nav-requests"));
    const field = screen.getByTestId("settings-default-timeout") as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(useSettingsStore.getState().requests.timeoutMs).toBe(stored);
    expect(field.value).toBe(String(stored));
  });

  it("writes a switched default to storage", () => {
    open();
    fireEvent.click(screen.getByTestId("settings-nav-requests"));
    fireEvent.click(screen.getByTestId("settings-history-responses"));
    expect(JSON.parse(localStorage.getItem("vl.settings")!).requests.saveResponses).toBe(false);
  });

  it("applies a chosen theme at once", () => {
    open();
    fireEvent.click(screen.getByTestId("settings-nav-appearance"));
    fireEvent.click(screen.getByTestId("settings-theme-light"));
    expect(document.documentElement.dataset.theme).toBe("light");
    expect(localStorage.getItem("vl.theme")).toBe("light");
    expect(screen.getByTestId("settings-theme-light")).toHaveAttribute("data-state", "checked");
  });
});

describe("useBridge", () => {
  function Probe() {
    useBridge();
    return null;
  }
  it("fails without a provided bridge", () => {
    expect(() => render(<Probe />)).toThrow("useBridge must be used inside <BridgeContext.Provider>");
  });
});
