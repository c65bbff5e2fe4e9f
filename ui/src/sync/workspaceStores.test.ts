import { afterEach, describe, expect, it, vi } from "vitest";
import { KeyRing } from "../crypto/keyRing";
import { loadCrypto } from "../crypto/sodium";
import { runClosingWork } from "../platform/beforeClose";
import { createLocalStore } from "./localStore";
import { createRowCipher } from "./localStoreCipher";
import { openTestDatabase } from "./localStore.testkit";
import { createMemoryLocalStore } from "./localStoreMemory";
import { inThreadSealer, type RowSealer } from "./rowSealer";
import { FakeItemService, ME, offline, WS } from "./workspaceStore.testkit";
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

describe("closing the window", () => {
  it("waits for the outbox row of an edit made offline, while its sealing is still on its way", async () => {
    await loadCrypto();
    const db = openTestDatabase();
    const cipher = createRowCipher(new Uint8Array(32).fill(9));
    // Sealing after a restart waits for the crypto library; here it waits for `release`.
    let release = () => {};
    const sealingMayGo = new Promise<void>((resolve) => (release = resolve));
    const seal: RowSealer = async (table, rows) => {
      await sealingMayGo;
      return inThreadSealer(cipher)(table, rows);
    };
    const keyRing = new KeyRing();
    keyRing.set(WS, 1, new Uint8Array(32).fill(7));
    const service = new FakeItemService();
    configureWorkspaceStores({ api: service.api, keyRing, persistenceFor: (userId) => createLocalStore(db.connection, cipher, userId, seal).persistence, retryEvents: null });
    const store = getWorkspaceStore(WS, ME);
    await vi.waitFor(() => expect(store.getSnapshot()).toMatchObject({ loaded: true, status: "idle" }));

    service.batchFailures.push(offline());
    store.createCollection("Shop API");
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("offline"));
    const rowsWhenClosed = runClosingWork().then(() => db.raw.prepare("SELECT COUNT(*) AS n FROM outbox").get());
    await new Promise((resolve) => setTimeout(resolve, 50));
    release();

    expect(await rowsWhenClosed).toEqual({ n: 1 });
    db.close();
  });
});
