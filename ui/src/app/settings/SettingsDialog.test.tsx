// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { freshAccount } from "../../account/account.testkit";
import { getServices, signIn } from "../../account/session";
import { useSessionStore } from "../../account/sessionStore";
import { startDevService, uniqueEmail, type DevService } from "../../shared/api/devService.testkit";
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
    ["1234.6", 1235, false],
    ["700000", 30000, true],
    ["0", 30000, true],
    ["", 30000, true],
  ])("stores a typed timeout of %j as %j (said as not saved: %j)", (typed, stored, refused) => {
    open();
    fireEvent.click(screen.getByTestId("settings-nav-requests"));
    const field = screen.getByTestId("settings-default-timeout") as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(useSettingsStore.getState().requests.timeoutMs).toBe(stored);
    expect(field.value).toBe(String(stored));
    const note = `Not saved: enter a whole number from 1 to 600000. The timeout stays ${stored} ms.`;
    expect(field).toHaveAccessibleDescription(refused ? note : "Used when a request doesn't set its own timeout. 30000 by default.");
    // The next edit takes the note away.
    fireEvent.change(field, { target: { value: "5" } });
    expect(field).toHaveAccessibleDescription("Used when a request doesn't set its own timeout. 30000 by default.");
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

describe("SettingsDialog, Appearance against the development service", () => {
  let svc: DevService;
  beforeAll(async () => {
    svc = await startDevService();
  }, 30_000);
  afterAll(() => svc?.stop());

  async function signedIn() {
    const email = uniqueEmail("theme");
    await svc.dev("POST", "/dev/users", { email, password: "correct horse 1" });
    const { bridge } = freshAccount(svc.url);
    await signIn(email, "correct horse 1");
    render(
      <RootProviders bridge={bridge} queryClient={createQueryClient()}>
        <SettingsDialog open onOpenChange={() => undefined} />
      </RootProviders>,
    );
    fireEvent.click(screen.getByTestId("settings-nav-appearance"));
  }

  it("sends the chosen theme to the account, whose answer becomes the session's user", async () => {
    await signedIn();
    expect(useSessionStore.getState().user?.preferences.theme).toBe("system");
    fireEvent.click(screen.getByTestId("settings-theme-light"));
    expect(localStorage.getItem("vl.theme")).toBe("light");
    await waitFor(() => expect(useSessionStore.getState().user?.preferences.theme).toBe("light"));
    expect((await getServices().api.me.get()).preferences.theme).toBe("light");
  });

  it("keeps the theme on the device when the account can't be told", async () => {
    await signedIn();
    await svc.dev("POST", "/dev/faults", { faults: [{ method: "PATCH", path: "/v1/me", status: 403, code: "FORBIDDEN" }] });
    fireEvent.click(screen.getByTestId("settings-theme-light"));
    expect(document.documentElement.dataset.theme).toBe("light");
    await new Promise((settled) => setTimeout(settled, 200));
    expect(useSessionStore.getState().user?.preferences.theme).toBe("system");
    expect((await getServices().api.me.get()).preferences.theme).toBe("system");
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
