// The workbench open on a workspace of a real sync engine (over the in-memory item service),
// for the suites of the tab bar and the editors in its tabs.
import { afterEach, beforeAll, beforeEach, expect } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { freshAccount, sampleUser } from "../account/account.testkit";
import { useSessionStore } from "../account/sessionStore";
import { RootProviders } from "./RootProviders";
import { createQueryClient } from "./queryClient";
import { KeyRing } from "../crypto/keyRing";
import { loadCrypto } from "../crypto/sodium";
import type { Workspace } from "../shared/api/records";
import { defaultSettings, useSettingsStore } from "../shared/settings/settings";
import { createMemoryLocalStore } from "../sync/localStoreMemory";
import { FakeItemService, ME, OTHER, WS } from "../sync/workspaceStore.testkit";
import { WorkspaceStore } from "../sync/workspaceStore";
import { configureWorkspaceStores, disposeAllWorkspaceStores, getWorkspaceStore } from "../sync/workspaceStores";
import { Workbench } from "../workspace";
import { configureDraftStorage, resetTabs, tabActions, useTabStore } from "../workspace/tabs";

export { ME, OTHER, WS };

/** Installs the suite's set-up and clean-up; the workbench opens with `open`. */
export function workbenchSuite() {
  const suite = { service: new FakeItemService(), opened: [] as string[], keyRing: new KeyRing() };
  beforeAll(loadCrypto);
  beforeEach(() => {
    localStorage.clear();
    useSettingsStore.setState(structuredClone(defaultSettings) as never, true);
    window.matchMedia = (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as never;
    suite.service = new FakeItemService();
    const values = createMemoryLocalStore().kv;
    configureDraftStorage({ values: async () => values });
  });
  afterEach(async () => {
    cleanup();
    await tabActions.flush();
    resetTabs();
    configureDraftStorage(null);
    disposeAllWorkspaceStores();
  });

  /** The workbench for the session user in `role`, once its store has loaded. */
  async function open(role: Workspace["role"] = "owner"): Promise<WorkspaceStore> {
    const user = sampleUser(ME);
    const account = freshAccount("http://127.0.0.1:9", {}, { fetch: async () => Promise.reject(new TypeError("fetch failed")) });
    suite.opened = account.host.opened;
    useSessionStore.setState({ status: "signedIn", user, encryption: "unlocked", offline: false, accessToken: null });
    suite.keyRing = new KeyRing();
    suite.keyRing.set(WS, 1, new Uint8Array(32).fill(6));
    configureWorkspaceStores({ api: suite.service.api, keyRing: suite.keyRing, persistenceFor: () => null, retryEvents: window });
    const workspace = {
      id: WS,
      name: { v: 1, kv: 1, nonce: "", data: "" },
      ownerId: user.id,
      role,
      memberStatus: "active",
      currentKeyVersion: 1,
      itemSeq: 0,
      createdAt: "2026-01-01T00:00:00.000Z",
      updatedAt: "2026-01-01T00:00:00.000Z",
    } as Workspace;
    render(
      <RootProviders bridge={account.bridge} queryClient={createQueryClient()}>
        <MemoryRouter>
          <Workbench workspace={workspace} workspaces={[workspace]} />
        </MemoryRouter>
      </RootProviders>,
    );
    const store = getWorkspaceStore(WS, user.id);
    await waitFor(() => expect(store.getSnapshot().loaded).toBe(true));
    return store;
  }

  /** A store of another device of the workspace. */
  async function elsewhere(): Promise<WorkspaceStore> {
    const store = new WorkspaceStore({ workspaceId: WS, userId: OTHER, api: suite.service.api, keyRing: suite.keyRing });
    await store.load();
    return store;
  }

  return { suite, open, elsewhere };
}

/** Items made by the user in the workspace's store. */
export function seed(store: WorkspaceStore) {
  const collection = store.createCollection("API");
  const folder = store.createFolder(collection.id, "Auth")!;
  const login = store.createRequest(collection.id, { name: "Login", url: "https://a.test/login" });
  const logout = store.createRequest(collection.id, { name: "Logout", url: "https://a.test/logout" });
  return { collection, folder, login, logout };
}

export const byId = (id: string) => screen.getByTestId(id);
// Hidden ones too: a modal dialog (the save dialog opened from the unsaved-changes question) hides
// the rest of the page from assistive technology, and the tests look at the tabs behind it.
export const openTabs = () => screen.queryAllByRole("tab", { hidden: true }).filter((t) => t.dataset.testid?.startsWith("tab-") ?? false);
export const tabNames = () => openTabs().map((t) => t.getAttribute("title"));
export const press = (key: string, code: string, mods: Partial<KeyboardEventInit> = {}) =>
  fireEvent.keyDown(window, { key, code, ctrlKey: true, ...mods });
export const toasts = () => screen.queryAllByTestId("toast").map((t) => t.textContent);
export const activeId = () => useTabStore.getState().byWorkspace[WS]?.active ?? null;
export const openItem = (id: string) => act(() => tabActions.open(ME, WS, id));
