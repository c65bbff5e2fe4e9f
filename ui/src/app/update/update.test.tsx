// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { BridgeContext } from "../../platform/BridgeContext";
import type { AvailableUpdate, Bridge, InstallProgress } from "../../platform/bridgeTypes";
import { createDesktopBridge } from "../../platform/desktopBridge";
import type { IpcTransport } from "../../platform/ipc";
import { AboutSection } from "../../workspace/settings";
import { UpdateChecker, UpdateNotice, checkForUpdate, dismissUpdate, installUpdate, useUpdateStore } from ".";
import { CHECK_EVERY_MS, FIRST_CHECK_MS } from "./UpdateChecker";
import { downloadText, resetUpdateStore } from "./updateStore";

// An updater whose answers the test gives: each check takes the next one.
function updater(...answers: (AvailableUpdate | null | Error)[]) {
  const calls = { checks: 0 };
  const check = async () => {
    const answer = answers[Math.min(calls.checks++, answers.length - 1)];
    if (answer instanceof Error) throw answer;
    return answer ?? null;
  };
  return { calls, updater: { check } as Bridge["updater"] };
}

function offer(version: string, install: (progress: InstallProgress) => Promise<void> = () => new Promise(() => undefined)): AvailableUpdate {
  return { version, notes: "", install: (progress = () => undefined) => install(progress) };
}

function withBridge(bridge: Partial<Bridge>, ui: React.ReactNode) {
  return render(<BridgeContext.Provider value={bridge as Bridge}>{ui}</BridgeContext.Provider>);
}

beforeEach(resetUpdateStore);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("checking", () => {
  it.each([
    ["an automatic check finds an update", false, offer("1.2.0"), { status: "available", error: null }],
    ["an automatic check finds none", false, null, { status: "up-to-date", error: null }],
    ["an automatic check fails", false, new Error("offline"), { status: "idle", error: "offline" }],
    ["a manual check fails", true, new Error("offline"), { status: "error", error: "offline" }],
    ["a manual check finds none", true, null, { status: "up-to-date", error: null }],
  ] as const)("%s", async (_label, manual, answer, expected) => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    await checkForUpdate(updater(answer).updater, manual);
    expect(useUpdateStore.getState()).toMatchObject({ ...expected, checkedAt: 1_700_000_000_000 });
  });

  it("runs one check however often it is asked while one runs", async () => {
    let answer: (value: null) => void = () => undefined;
    let checks = 0;
    const slow = { check: () => (checks++, new Promise<null>((resolve) => (answer = resolve))) } as Bridge["updater"];
    const first = checkForUpdate(slow, true);
    void checkForUpdate(slow, true);
    void checkForUpdate(slow);
    answer(null);
    await first;
    expect(checks).toBe(1);
  });

  it("checks 10 s after start, then every 6 hours from the start", async () => {
    vi.useFakeTimers();
    const { calls, updater: u } = updater(null);
    withBridge({ updater: u }, <UpdateChecker />);
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_MS - 1));
    expect(calls.checks).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(calls.checks).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(CHECK_EVERY_MS - FIRST_CHECK_MS));
    expect(calls.checks).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(CHECK_EVERY_MS));
    expect(calls.checks).toBe(3);
  });
});

describe("the notice", () => {
  it("Later hides a version until a manual check or a newer version", async () => {
    const { updater: u } = updater(offer("1.2.0"), offer("1.2.0"), offer("1.2.0"), offer("1.2.1"));
    withBridge({ updater: u }, <UpdateNotice />);
    await act(() => checkForUpdate(u));
    expect(screen.getByTestId("update-notice")).toHaveTextContent("Velloran 1.2.0 is available");
    expect(screen.getByTestId("update-notice")).toHaveTextContent("Restart to update. Your unsaved tabs come back after the restart.");
    fireEvent.click(screen.getByTestId("update-later"));
    expect(screen.queryByTestId("update-notice")).toBeNull();
    await act(() => checkForUpdate(u));
    expect(screen.queryByTestId("update-notice")).toBeNull();
    await act(() => checkForUpdate(u, true));
    expect(screen.getByTestId("update-notice")).toBeInTheDocument();
    act(() => dismissUpdate());
    await act(() => checkForUpdate(u));
    expect(screen.getByTestId("update-notice")).toHaveTextContent("Velloran 1.2.1 is available");
  });

  it("offers no install while a check runs, and a check waits for the download", async () => {
    let answer: (value: AvailableUpdate | null) => void = () => undefined;
    let checks = 0;
    const later = { check: () => (checks++, new Promise<AvailableUpdate | null>((resolve) => (answer = resolve))) } as Bridge["updater"];
    const installs: string[] = [];
    const found = (version: string) => offer(version, () => (installs.push(version), new Promise(() => undefined)));
    withBridge({ updater: later }, <UpdateNotice />);
    act(() => useUpdateStore.setState({ status: "available", update: found("1.2.0") }));
    expect(screen.getByTestId("update-install")).toBeEnabled();

    // The check may take the offer back or offer another: nothing is offered until it answers.
    let check = Promise.resolve();
    act(() => void (check = checkForUpdate(later)));
    expect(screen.queryByTestId("update-notice")).toBeNull();
    await act(() => installUpdate());
    expect(installs).toEqual([]);
    await act(async () => (answer(found("1.2.1")), await check));
    expect(screen.getByTestId("update-notice")).toHaveTextContent("Velloran 1.2.1 is available");

    fireEvent.click(screen.getByTestId("update-install"));
    expect(installs).toEqual(["1.2.1"]);
    await act(() => checkForUpdate(later, true));
    expect(checks).toBe(1);
    expect(screen.getByTestId("update-progress")).toHaveTextContent("Downloading …");
  });

  it("goes when a later check finds nothing", async () => {
    const { updater: u } = updater(offer("1.2.0"), null);
    withBridge({ updater: u }, <UpdateNotice />);
    await act(() => checkForUpdate(u));
    expect(screen.getByTestId("update-notice")).toBeInTheDocument();
    await act(() => checkForUpdate(u));
    expect(screen.queryByTestId("update-notice")).toBeNull();
  });

  it("shows the download as it goes, then offers a failed install again", async () => {
    let report: InstallProgress = () => undefined;
    let failInstall: (reason: unknown) => void = () => undefined;
    const update = offer("1.2.0", (progress) => {
      report = progress;
      return new Promise((_resolve, reject) => (failInstall = reject));
    });
    const { updater: u } = updater(update);
    withBridge({ updater: u }, <UpdateNotice />);
    await act(() => checkForUpdate(u));
    fireEvent.click(screen.getByTestId("update-install"));
    expect(screen.getByTestId("update-progress")).toHaveTextContent("Downloading … The app restarts when it’s done.");
    expect(screen.queryByTestId("update-later")).toBeNull();
    act(() => report(3 * 1048576, null));
    expect(screen.getByTestId("update-progress")).toHaveTextContent("Downloading 3.0 MB The app restarts when it’s done.");
    act(() => report(5 * 1048576, 12.5 * 1048576));
    expect(screen.getByTestId("update-progress")).toHaveTextContent("Downloading 5.0 MB of 12.5 MB The app restarts when it’s done.");
    await act(async () => failInstall("The update's signature does not match: it was not installed"));
    expect(screen.getByTestId("update-error")).toHaveTextContent(
      "The update failed: The update's signature does not match: it was not installed",
    );
    expect(useUpdateStore.getState()).toMatchObject({ status: "available", progress: null });
    expect(screen.getByTestId("update-install")).toBeInTheDocument();
  });

  it.each([
    [null, "Downloading …"],
    [{ downloaded: 0, total: 1048576 }, "Downloading …"],
    [{ downloaded: 1572864, total: null }, "Downloading 1.5 MB"],
    [{ downloaded: 52429, total: 10485760 }, "Downloading 0.1 MB of 10.0 MB"],
  ])("progress %j reads %s", (progress, text) => {
    expect(downloadText(progress)).toBe(text);
  });
});

describe("the About page", () => {
  const host = (updatesEnabled: boolean): IpcTransport => ({
    invoke: async <T,>(command: string) => {
      if (command === "app_info") return { version: "0.11.4", platform: "linux", deviceName: "box", updatesEnabled } as T;
      throw `Command ${command} not found`;
    },
    listen: async () => async () => undefined,
  });

  it("with updates off, a manual check says the program is on the latest version", async () => {
    const bridge = createDesktopBridge({ transport: host(false) });
    withBridge(bridge, <AboutSection />);
    expect(await screen.findByText("0.11.4")).toHaveAttribute("data-testid", "settings-about-version");
    expect(screen.getByTestId("settings-update-status")).toHaveTextContent("Updates are checked when the app starts and every 6 hours.");
    await act(async () => fireEvent.click(screen.getByTestId("settings-check-updates")));
    expect(screen.getByTestId("settings-update-status")).toHaveTextContent(/^You’re on the latest version\. Last checked .+\.$/);
  });

  it("a failed automatic check keeps the idle text with the time of the check", async () => {
    const { updater: u } = updater(new Error("offline"));
    await checkForUpdate(u);
    withBridge({ updater: u, app: { info: () => new Promise(() => undefined) } }, <AboutSection />);
    expect(screen.getByTestId("settings-about-version")).toHaveTextContent("…");
    expect(screen.getByTestId("settings-update-status")).toHaveTextContent(
      /^Updates are checked when the app starts and every 6 hours\. Last checked .+\.$/,
    );
  });

  it("a failed manual check says why, and a found update can be installed from here", async () => {
    const install = vi.fn(() => new Promise<void>(() => undefined));
    const { updater: u } = updater(new Error("The update server answered with status 503"), offer("1.2.0", install));
    withBridge({ updater: u, app: { info: () => new Promise(() => undefined) } }, <AboutSection />);
    await act(async () => fireEvent.click(screen.getByTestId("settings-check-updates")));
    expect(screen.getByTestId("settings-update-status")).toHaveTextContent(
      "Couldn’t check for updates: The update server answered with status 503",
    );
    await act(async () => fireEvent.click(screen.getByTestId("settings-check-updates")));
    expect(screen.getByTestId("settings-update-status")).toHaveTextContent("Version 1.2.0 is available.");
    fireEvent.click(screen.getByTestId("settings-install-update"));
    expect(install).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("settings-update-status")).toHaveTextContent("Installing the update…");
    expect(screen.getByTestId("settings-check-updates")).toBeDisabled();
    await act(() => installUpdate());
    expect(install).toHaveBeenCalledTimes(1);
  });
});
