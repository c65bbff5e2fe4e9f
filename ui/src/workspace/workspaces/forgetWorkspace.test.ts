import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { keyRing } from "../../crypto/keyRing";
import { loadCrypto } from "../../crypto/sodium";
import type { Bridge } from "../../platform/bridgeTypes";
import { createMemoryLocalStore } from "../../sync/localStoreMemory";
import { closeLocalStore, openLocalStore } from "../../sync/localStoreSession";
import type { LocalStore } from "../../sync/localStoreTypes";
import { FakeItemService, ME, OTHER, WS } from "../../sync/workspaceStore.testkit";
import { configureWorkspaceStores, disposeAllWorkspaceStores, getWorkspaceStore } from "../../sync/workspaceStores";
import { forgetWorkspace } from "./forgetWorkspace";

const KEPT = "0190a000-0000-7000-8000-0000000000fe";

beforeAll(loadCrypto);
afterEach(() => {
  disposeAllWorkspaceStores();
  closeLocalStore();
  keyRing.clear();
});

/** The user's local store opened for the session, as the workbench has it, with rows of two workspaces. */
async function openedStore(store: LocalStore = createMemoryLocalStore()) {
  const bridge = { localStore: { open: async () => store } } as unknown as Bridge<LocalStore>;
  const opened = await openLocalStore(bridge, ME);
  for (const ws of [WS, KEPT]) {
    await opened.kv.set(`workspaceKeys.${ws}`, "{}");
    await opened.persistence.setLastSeq(ws, 7);
  }
  return opened;
}

describe("forgetWorkspace", () => {
  it("zero-fills the workspace's keys, drops its engine and deletes its local rows, and nothing of others", async () => {
    const local = await openedStore();
    configureWorkspaceStores({ api: new FakeItemService().api, persistenceFor: () => null, retryEvents: null });
    const engine = getWorkspaceStore(WS, ME);
    const key = new Uint8Array(32).fill(5);
    keyRing.set(WS, 1, key);
    keyRing.set(KEPT, 1, new Uint8Array(32).fill(6));

    await forgetWorkspace(ME, WS);
    expect(key.every((b) => b === 0)).toBe(true);
    expect([keyRing.has(WS), keyRing.has(KEPT)]).toEqual([false, true]);
    expect(getWorkspaceStore(WS, ME)).not.toBe(engine);
    expect([await local.kv.get(`workspaceKeys.${WS}`), await local.persistence.getLastSeq(WS)]).toEqual([null, 0]);
    expect([await local.kv.get(`workspaceKeys.${KEPT}`), await local.persistence.getLastSeq(KEPT)]).toEqual(["{}", 7]);
  });

  it("leaves another user's open store alone, and never fails when the store can't delete", async () => {
    const local = await openedStore();
    await forgetWorkspace(OTHER, WS);
    expect(await local.kv.get(`workspaceKeys.${WS}`)).toBe("{}");

    closeLocalStore();
    const failing = { ...createMemoryLocalStore(), forgetWorkspace: () => Promise.reject(new Error("disk full")) };
    await openedStore(failing);
    keyRing.set(WS, 1, new Uint8Array(32).fill(5));
    await expect(forgetWorkspace(ME, WS)).resolves.toBeUndefined();
    expect(keyRing.has(WS)).toBe(false);
  });
});
