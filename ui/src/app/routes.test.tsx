// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { createDesktopBridge, resetStartLinksForTests } from "../platform/desktopBridge";
import type { IpcTransport } from "../platform/ipc";
import { AppRoot } from "./AppRoot";
import { createQueryClient } from "./queryClient";
import { createServices } from "../account/session";
import { sampleUser } from "../account/account.testkit";
import { memoryUserValues } from "../sync/userValues.testkit";
import { initialSession, useSessionStore, type SessionState } from "../account/sessionStore";
import { inThreadKeyOps } from "../crypto/keyOps";


/** Until it settles, the host's credential store does not answer. */
let credentialsHeld: Promise<void> = Promise.resolve();

/** A host that knows app_info and keeps no credentials. */
const host: IpcTransport = {
  invoke: async <T,>(command: string) => {
    if (command === "app_info")
      return { version: "0.11.4", platform: "linux", deviceName: "box", updatesEnabled: false } as T;
    if (command === "secure_store_get") return credentialsHeld.then(() => null as T);
    throw `Command ${command} not found`;
  },
  listen: async () => async () => undefined,
};

const user = sampleUser();

function start(path: string, session: Partial<SessionState>) {
  useSessionStore.setState({ ...initialSession, ...session }, true);
  window.location.hash = path;
  const bridge = createDesktopBridge({ transport: host });
  // No service answers here: the user's workspaces come from the copy kept on the device, empty.
  const values = memoryUserValues();
  values.rows.set(`${user.id}:workspaces`, JSON.stringify({ workspaces: [] }));
  createServices({ bridge, baseUrl: "http://127.0.0.1:9", keyOps: inThreadKeyOps, parts: { openUserValues: values.open } });
  render(<AppRoot bridge={bridge} queryClient={createQueryClient()} />);
}
const path = () => window.location.hash.replace(/^#/, "");

beforeEach(() => {
  resetStartLinksForTests();
  localStorage.clear();
});
afterEach(cleanup);

describe("routes and guards", () => {
  it.each([
    ["/no/such/page", { status: "signedOut" as const }, "/sign-in", "sign-in-screen"],
    ["", { status: "signedOut" as const }, "/sign-in", "sign-in-screen"],
    ["/home", { status: "signedIn" as const, encryption: "needsSetup" as const }, "/encryption/setup", "encryption-setup"],
    ["/encryption/unlock", { status: "signedIn" as const, encryption: "needsSetup" as const }, "/encryption/setup", "encryption-setup"],
    ["/sign-in", { status: "signedIn" as const, encryption: "unlocked" as const, user }, "/onboarding/workspace", "onboarding-screen"],
    ["/w/unknown", { status: "signedIn" as const, encryption: "unlocked" as const, user }, "/onboarding/workspace", "onboarding-screen"],
  ])("%j lands on %s", async (from, session, to, testId) => {
    start(from, session);
    expect(await screen.findByTestId(testId)).toBeInTheDocument();
    expect(path()).toBe(to);
  });

  it("shows the boot screen in place of a guarded screen while the session starts, on that screen's route", async () => {
    let answer = () => {};
    credentialsHeld = new Promise((done) => (answer = done));
    try {
      start("/w/0190a000-0000-7000-8000-00000000000a", {});
      expect(await screen.findByTestId("boot-screen")).toBeInTheDocument();
      expect(path()).toBe("/w/0190a000-0000-7000-8000-00000000000a");
    } finally {
      answer();
      credentialsHeld = Promise.resolve();
    }
    // No refresh token: the session ends signed out.
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect(path()).toBe("/sign-in");
  });

  it("replaces the history entry on a redirect", async () => {
    start("/sign-in", { status: "signedOut" });
    await screen.findByTestId("sign-in-screen");
    const length = window.history.length;
    act(() => useSessionStore.setState({ status: "signedIn", encryption: "locked" }));
    expect(await screen.findByTestId("encryption-unlock")).toBeInTheDocument();
    expect(window.history.length).toBe(length);
  });

  it("sends every guarded screen to sign-in with a notice when the session ends", async () => {
    start("/encryption/unlock", { status: "signedIn", encryption: "locked" });
    await screen.findByTestId("encryption-unlock");
    act(() => useSessionStore.setState({ status: "signedOut", encryption: null, sessionEnded: true }));
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect(await screen.findByTestId("toast")).toHaveTextContent("Your session has ended. Please sign in again.");
    expect(useSessionStore.getState().sessionEnded).toBe(false);
  });

  it("boots a device without a refresh token to sign-in and shows the version", async () => {
    start("", {});
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect(await screen.findByText("v0.11.4")).toBeInTheDocument();
  });

  it("offers Retry when the service cannot be reached", async () => {
    start("/boot", { bootError: "network" });
    expect(await screen.findByRole("alert")).toHaveTextContent("Can't reach Velloran servers.");
    expect(screen.getByTestId("boot-retry")).toHaveTextContent("Retry");
  });
});
