import { afterEach, describe, expect, it, vi } from "vitest";
import { createMemoryLocalStore } from "./localStoreMemory";
import { FakeItemService, ME, WS } from "./workspaceStore.testkit";
import { configureWorkspaceStores, disposeAllWorkspaceStores, disposeWorkspaceStore, getWorkspaceStore } from "./workspaceStores";

const OTHER_WS = "0190a000-0000-7000-8000-0000000000fe";

afterEach(disposeAllWorkspaceStores);

describe("the store registry", () => {
  it("keeps one loading store per workspace and forgets disposed ones", async () => {
    const service = new FakeItemService();
    const users: string[] = [];
    configureWorkspaceStores({
      api: service.api,
      persistenceFor: (userId) => (users.push(userId), createMemoryLocalStore().persistence),
      retryEvents: null,
    });
    const store = getWorkspaceStore(WS, ME);
    expect(getWorkspaceStore(WS, "someone else")).toBe(store);
    expect(users).toEqual([ME]);
    await vi.waitFor(() => expect(store.getSnapshot()).toMatchObject({ loaded: true, status: "idle" }));

    const other = getWorkspaceStore(OTHER_WS, ME);
    disposeWorkspaceStore(WS);
    expect(getWorkspaceStore(WS, ME)).not.toBe(store);
    disposeAllWorkspaceStores();
    expect(getWorkspaceStore(OTHER_WS, ME)).not.toBe(other);
  });
});
