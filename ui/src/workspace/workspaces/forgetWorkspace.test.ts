import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { keyRing } from "../../crypto/keyRing";
import { loadCrypto } from "../../crypto/sodium";
import type { Bridge } from "../../platform/bridgeTypes";
import { createLocalStore } from "../../sync/localStore";
import { createRowCipher } from "../../sync/localStoreCipher";
import { openTestDatabase } from "../../sync/localStore.testkit";
import { createMemoryLocalStore } from "../../sync/localStoreMemory";
import { closeLocalStore, openLocalStore } from "../../sync/localStoreSession";
import type { LocalStore } from "../../sync/localStoreTypes";
import { RestartableService, sharedWorkspace, signedInUser } from "../../sync/syncService.testkit";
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

describe("forgetWorkspace against the service, with the local store on disk", () => {
  it("deletes the rows after the engine's writes, the answer of a batch still on its way included", async () => {
    const dir = mkdtempSync(join(tmpdir(), "velloran-forget-"));
    const service = new RestartableService(join(dir, "service.db"));
    await service.start();
    try {
      const user = await signedInUser(service, "forgetter");
      const ws = await sharedWorkspace(service, user);
      keyRing.set(ws, 1, new Uint8Array(32).fill(7));
      const db = openTestDatabase(join(dir, "local.db"));
      const local = createLocalStore(db.connection, createRowCipher(new Uint8Array(32).fill(9)), user.id);
      await openLocalStore({ localStore: { open: async () => local } } as unknown as Bridge<LocalStore>, user.id);
      let answered = 0;
      const api = { items: { ...user.api.items, batch: (...args: Parameters<typeof user.api.items.batch>) => user.api.items.batch(...args).finally(() => answered++) } };
      configureWorkspaceStores({ api, persistenceFor: () => local.persistence, retryEvents: null });
      const engine = getWorkspaceStore(ws, user.id);
      await vi.waitFor(() => expect(engine.getSnapshot()).toMatchObject({ loaded: true, status: "idle" }));
      engine.createCollection("Kept until forgotten");
      await vi.waitFor(() => expect(answered).toBe(1));
      await engine.whenPersisted();

      await service.dev("POST", "/dev/faults", { faults: [{ path: `/v1/workspaces/${ws}/items/batch`, delayMs: 800 }] });
      engine.createCollection("Answered after the forgetting");
      await vi.waitFor(() => expect(engine.getSnapshot().status).toBe("saving"));
      await forgetWorkspace(user.id, ws);
      await vi.waitFor(() => expect(answered).toBe(2));
      await engine.whenPersisted();
      expect(await local.persistence.loadItems(ws)).toEqual([]);
      expect(await local.persistence.outbox.peek(ws)).toEqual([]);
      expect(await local.persistence.getLastSeq(ws)).toBe(0);
      db.close();
    } finally {
      await service.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  }, 30_000);
});
