// @vitest-environment jsdom
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import type { QueryClient } from "@tanstack/react-query";
import { freshAccount, sampleUser } from "../account/account.testkit";
import { REFRESH_TOKEN_KEY } from "../account/services";
import { useSessionStore } from "../account/sessionStore";
import { KeyRing } from "../crypto/keyRing";
import { loadCrypto } from "../crypto/sodium";
import type { Workspace } from "../shared/api/records";
import { defaultSettings, useSettingsStore } from "../shared/settings/settings";
import { createMemoryLocalStore } from "../sync/localStoreMemory";
import { closeLocalStore, openLocalStore } from "../sync/localStoreSession";
import { useConsoleStore } from "../workspace/console/consoleStore";
import { FakeItemService, ME, WS, offline, refused } from "../sync/workspaceStore.testkit";
import { configureWorkspaceStores, disposeAllWorkspaceStores, getWorkspaceStore } from "../sync/workspaceStores";
import { Workbench } from "../workspace";
import { workspacePullIntervalMs } from "../workspace/useWorkbenchSync";
import { createQueryClient } from "./queryClient";
import { RootProviders } from "./RootProviders";

const user = sampleUser(ME);

const workspace = {
  id: WS,
  name: { v: 1, kv: 1, nonce: "", data: "" },
  ownerId: user.id,
  role: "owner",
  memberStatus: "active",
  currentKeyVersion: 1,
  itemSeq: 0,
  createdAt: "2026-01-01T00:00:00.000Z",
  updatedAt: "2026-01-01T00:00:00.000Z",
} as Workspace;

beforeAll(loadCrypto);

let service: FakeItemService;
/** Paths of the calls that reached the account service; every call fails as unreachable. */
let accountCalls: string[];
let queryClient: QueryClient;

beforeEach(() => {
  localStorage.clear();
  useSettingsStore.setState(structuredClone(defaultSettings) as never, true);
  window.matchMedia = (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as never;
  accountCalls = [];
  service = new FakeItemService();
});
afterEach(() => {
  cleanup();
  disposeAllWorkspaceStores();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function open({ offline: sessionOffline = false, accessToken = null as string | null } = {}) {
  const { bridge } = freshAccount("http://127.0.0.1:9", {}, {
    credentials: new Map([[REFRESH_TOKEN_KEY, "a refresh token"]]),
    fetch: async (input) => {
      accountCalls.push(new URL(String(input)).pathname);
      throw new TypeError("fetch failed");
    },
  });
  useSessionStore.setState({ status: "signedIn", user, encryption: "unlocked", offline: sessionOffline, accessToken });
  const keyRing = new KeyRing();
  keyRing.set(WS, 1, new Uint8Array(32).fill(6));
  configureWorkspaceStores({ api: service.api, keyRing, persistenceFor: () => createMemoryLocalStore().persistence, retryEvents: window });
  queryClient = createQueryClient();
  render(
    <RootProviders bridge={bridge} queryClient={queryClient}>
      <MemoryRouter>
        <Workbench workspace={workspace} workspaces={[workspace]} />
      </MemoryRouter>
    </RootProviders>,
  );
  return getWorkspaceStore(WS, user.id);
}

const sync = () => screen.getByTestId("statusbar-sync");
const synced = () => waitFor(() => expect(sync()).toHaveAttribute("data-status", "idle"));
const press = (key: string, code: string, mods: Partial<KeyboardEventInit> = {}) =>
  fireEvent.keyDown(window, { key, code, ctrlKey: true, ...mods });

describe("the workbench frame", () => {
  it("shows the header, the chosen panel, the tabs area and the status bar with the version", async () => {
    open();
    expect(screen.getByTestId("workbench")).toContainElement(screen.getByTestId("workspace-header"));
    await synced();
    expect(sync()).toHaveTextContent("Synced");
    expect(await screen.findByText("v 0.11.4")).toHaveAttribute("data-testid", "statusbar-version");
    expect(screen.getByTestId("rail-collections")).toHaveAttribute("aria-current", "page");
    expect(screen.getByTestId("collections-panel")).toBeInTheDocument();
    expect(screen.getByTestId("workbench-empty")).toBeInTheDocument();
    expect(screen.queryByTestId("offline-banner")).toBeNull();
  });

  it("switches panels from the rail and keeps the choice in the settings", async () => {
    open();
    fireEvent.click(screen.getByTestId("rail-history"));
    // The other panels' code is read when one is first chosen.
    expect(await screen.findByTestId("history-panel")).toBeInTheDocument();
    expect(screen.getByTestId("rail-history")).toHaveAttribute("aria-current", "page");
    expect(screen.getByTestId("rail-collections")).not.toHaveAttribute("aria-current");
    expect(JSON.parse(localStorage.getItem("vl.settings")!).sidebar).toBe("history");
  });

  it("toggles the console from the status bar and with Ctrl+Alt+C, and switches the response layout", async () => {
    open();
    const button = screen.getByTestId("statusbar-console");
    fireEvent.click(button);
    expect(await screen.findByTestId("console-drawer")).toBeInTheDocument();
    expect(button).toHaveAttribute("aria-pressed", "true");
    // Where Alt+C types another character, the physical key still counts.
    press("ç", "KeyC", { altKey: true });
    expect(screen.queryByTestId("console-drawer")).toBeNull();
    expect(button).toHaveAttribute("aria-pressed", "false");

    const layout = screen.getByTestId("layout-toggle");
    expect(layout).toHaveAttribute("data-layout", "below");
    expect(layout).toHaveAccessibleName("Show response on the right");
    fireEvent.click(layout);
    expect(layout).toHaveAttribute("data-layout", "right");
    expect(layout).toHaveAccessibleName("Show response below");
    expect(useSettingsStore.getState().layout).toBe("right");
  });

  it("opens the settings with Ctrl+comma, and leaves other keys to the page", () => {
    open();
    const copy = press("c", "KeyC");
    expect(copy).toBe(true);
    const handled = press(",", "Comma");
    expect(handled).toBe(false);
    expect(screen.getByTestId("settings-dialog")).toBeInTheDocument();
  });
});

describe("a local database that could not be opened", () => {
  it("reaches the console once it exists, and the status bar says nothing is kept on this device", async () => {
    const failing = { localStore: { open: () => Promise.reject(new Error("disk I/O error")) } };
    await openLocalStore(failing as never, user.id);
    open();
    const notice = await screen.findByTestId("statusbar-local-data");
    expect(notice).toHaveTextContent("Not kept on this device");
    // The workbench's own bridge has no database either; the notice names the latest failure.
    expect(notice).toHaveAccessibleName(/^Local database unavailable \(.+\): edits and history are not kept on this device this session\.$/);
    expect(useConsoleStore.getState().items).toContainEqual(
      expect.objectContaining({ kind: "error", source: "Local data", text: "Local database unavailable (disk I/O error); offline data is off for this session." }),
    );
    act(() => closeLocalStore());
    expect(screen.queryByTestId("statusbar-local-data")).toBeNull();
  });
});

describe("the status bar's sync state", () => {
  it("while the service is out of reach: Offline, and Retry tries again at once", async () => {
    service.changesFailures.push(offline());
    open();
    await waitFor(() => expect(sync()).toHaveAttribute("data-status", "offline"));
    expect(sync()).toHaveTextContent("Offline —");
    const pulls = service.pulls.length;
    fireEvent.click(screen.getByTestId("statusbar-retry"));
    await synced();
    expect(service.pulls.length).toBe(pulls + 1);
    expect(sync()).toHaveTextContent("Synced");
  });

  it("after a refusal: Sync error, and Retry clears it", async () => {
    service.changesFailures.push(refused(403, "FORBIDDEN"));
    open();
    await waitFor(() => expect(sync()).toHaveAttribute("data-status", "error"));
    expect(sync()).toHaveTextContent("Sync error —");
    fireEvent.click(screen.getByTestId("statusbar-retry"));
    await synced();
  });

  it("while a change is sent: Saving", async () => {
    const store = open();
    await synced();
    let release = () => undefined as void;
    service.gate = new Promise<void>((r) => (release = r));
    act(() => void store.createCollection("APIs"));
    await waitFor(() => expect(sync()).toHaveAttribute("data-status", "saving"));
    expect(sync()).toHaveTextContent("Saving…");
    service.gate = null;
    release();
    await synced();
  });
});

describe("what the workbench does for its workspace", () => {
  it("pulls when the window gains focus, and every 30 s only while the document has focus", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const focused = vi.spyOn(document, "hasFocus").mockReturnValue(true);
    open();
    await synced();
    const pulls = () => service.pulls.length;
    const before = pulls();

    await act(async () => void vi.advanceTimersByTime(workspacePullIntervalMs - 1));
    expect(pulls()).toBe(before);
    await act(async () => void vi.advanceTimersByTime(1));
    await waitFor(() => expect(pulls()).toBe(before + 1));

    focused.mockReturnValue(false);
    await act(async () => void vi.advanceTimersByTime(workspacePullIntervalMs * 3));
    expect(pulls()).toBe(before + 1);

    fireEvent.focus(window);
    await waitFor(() => expect(pulls()).toBe(before + 2));
  });

  it("shows a refused change as a danger toast with the service's message", async () => {
    const store = open();
    await synced();
    service.batchFailures.push((ops) => ops.map((op) => ({ status: "error", id: op.id, code: "FORBIDDEN", message: "You can't edit this workspace" })));
    act(() => void store.createCollection("APIs"));
    const toast = await screen.findByTestId("toast");
    expect(toast).toHaveTextContent("Couldn't save your change to “APIs”: You can't edit this workspace");
    expect(toast).toHaveAttribute("data-tone", "danger");
  });

  it("marks the workspace list stale when the service no longer knows the workspace", async () => {
    open();
    await synced();
    queryClient.setQueryData(["workspaces", user.id], [workspace]);
    service.changesFailures.push(refused(404, "WORKSPACE_NOT_FOUND"));
    fireEvent.focus(window);
    await waitFor(() => expect(queryClient.getQueryState(["workspaces", user.id])?.isInvalidated).toBe(true));
  });

  it("while the session is offline shows the banner and tries the account again on online, focus and a store back to idle", async () => {
    service.changesFailures.push(offline());
    const store = open({ offline: true });
    expect(screen.getByTestId("offline-banner")).toHaveTextContent("You're offline. Changes will sync when you reconnect.");
    await waitFor(() => expect(sync()).toHaveAttribute("data-status", "offline"));
    const refreshes = () => accountCalls.filter((p) => p === "/v1/auth/refresh").length;
    // Once for the new store, idle before its first load.
    await waitFor(() => expect(refreshes()).toBe(1));

    // The service stays out of reach for the store meanwhile, so each step tries once.
    service.changesFailures.push(...Array.from({ length: 10 }, offline));
    fireEvent(window, new Event("online"));
    await waitFor(() => expect(refreshes()).toBe(2));
    fireEvent.focus(window);
    await waitFor(() => expect(refreshes()).toBe(3));
    expect(store.getSnapshot().status).toBe("offline");

    service.changesFailures.length = 0;
    fireEvent.click(screen.getByTestId("statusbar-retry"));
    await synced();
    await waitFor(() => expect(refreshes()).toBe(4));
    expect(useSessionStore.getState().offline).toBe(true);
  });

  it("does not try the account while online", async () => {
    // With an access token, the header's own calls (the user's invitations) need no refresh.
    open({ accessToken: "an access token" });
    await synced();
    fireEvent.focus(window);
    fireEvent(window, new Event("online"));
    await synced();
    expect(accountCalls.filter((p) => p === "/v1/auth/refresh" || p === "/v1/me")).toEqual([]);
  });
});
