// The sync engine against the real development service, with real envelopes and a real SQLite
// local store.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { encodeItemPayload } from "../crypto/envelope";
import { KeyRing } from "../crypto/keyRing";
import { loadCrypto } from "../crypto/sodium";
import type { ItemOp } from "../shared/api/requests";
import { parsePayload } from "../shared/records/payloadSchemas";
import { newId } from "../shared/variables/ids";
import { createLocalStore } from "./localStore";
import { createRowCipher } from "./localStoreCipher";
import { openTestDatabase } from "./localStore.testkit";
import type { Persistence } from "./localStoreTypes";
import { RestartableService, sharedWorkspace, signedInUser, type SignedInUser } from "./syncService.testkit";
import { WorkspaceStore, type SyncConflict, type SyncItemError, type WorkspaceStoreOptions } from "./workspaceStore";

let dir: string;
let service: RestartableService;
const workspaceKey = new Uint8Array(32).fill(7);

beforeAll(async () => {
  await loadCrypto();
  dir = mkdtempSync(join(tmpdir(), "velloran-sync-"));
  service = new RestartableService(join(dir, "service.db"));
  await service.start();
}, 30_000);

afterAll(async () => {
  await service?.stop();
  rmSync(dir, { recursive: true, force: true });
});

let databases = 0;
function sqlitePersistence(userId: string): Persistence {
  const db = openTestDatabase(join(dir, `local-${++databases}.db`));
  return createLocalStore(db.connection, createRowCipher(new Uint8Array(32).fill(9)), userId).persistence;
}

function storeOf(
  user: SignedInUser,
  workspaceId: string,
  persistence: Persistence | null = sqlitePersistence(user.id),
  encode?: WorkspaceStoreOptions["encode"],
) {
  const keyRing = new KeyRing();
  keyRing.set(workspaceId, 1, new Uint8Array(workspaceKey));
  const store = new WorkspaceStore({ workspaceId, userId: user.id, api: user.api, keyRing, persistence, ...(encode ? { encode } : {}) });
  const conflicts: SyncConflict[] = [];
  const errors: SyncItemError[] = [];
  store.onConflict((c) => conflicts.push(c));
  store.onError((e) => errors.push(e));
  return { store, conflicts, errors };
}

/** A new user with a workspace of their own and a loaded store of it. */
async function ownWorkspace(name: string) {
  const owner = await signedInUser(service, name);
  const ws = await sharedWorkspace(service, owner);
  const persistence = sqlitePersistence(owner.id);
  const made = storeOf(owner, ws, persistence);
  await made.store.load();
  return { owner, ws, persistence, ...made };
}

async function settled(store: WorkspaceStore, timeout = 10_000) {
  await vi.waitFor(
    () => {
      expect(store.pendingBatches).toBe(0);
      expect(store.getSnapshot().status).toBe("idle");
    },
    { timeout, interval: 20 },
  );
  await store.whenPersisted();
}

const nameOf = (store: WorkspaceStore, id: string) => (store.get(id)?.payload as { name?: string } | undefined)?.name;
const count = (user: SignedInUser, call: string) => user.calls.filter((c) => c === call).length;

describe("pulling", () => {
  it("pulls 1,201 items in three pages and keeps them in the local store", async () => {
    const owner = await signedInUser(service, "puller");
    const ws = await sharedWorkspace(service, owner);
    const keyRing = new KeyRing();
    keyRing.set(ws, 1, new Uint8Array(workspaceKey));
    const collection = newId();
    const seal = (id: string, type: "collection" | "request", name: string) =>
      encodeItemPayload({ workspaceId: ws, itemId: id, type, keyRing }, parsePayload(type, { name }));
    const ops: ItemOp[] = [{ op: "upsert", id: collection, type: "collection", parentId: null, sortKey: "a0", payload: seal(collection, "collection", "Big"), baseVersion: 0 }];
    for (let i = 0; i < 1200; i++) {
      const id = newId();
      ops.push({ op: "upsert", id, type: "request", parentId: collection, sortKey: `a${i.toString().padStart(4, "0")}`, payload: seal(id, "request", `R ${i}`), baseVersion: 0 });
    }
    for (let i = 0; i < ops.length; i += 100) await owner.api.items.batch(ws, ops.slice(i, i + 100));

    const pullsBefore = count(owner, `GET /v1/workspaces/${ws}/items`);
    const persistence = sqlitePersistence(owner.id);
    const { store } = storeOf(owner, ws, persistence);
    await store.load();
    expect(count(owner, `GET /v1/workspaces/${ws}/items`) - pullsBefore).toBe(3);
    const snapshot = store.getSnapshot();
    expect(snapshot).toMatchObject({ loaded: true, status: "idle", lastSeq: 1201 });
    expect(snapshot.items.size).toBe(1201);
    expect([...snapshot.items.values()].filter((item) => item.decodeError)).toEqual([]);
    expect(store.tree()[0]!.children).toHaveLength(1200);
    await store.whenPersisted();
    expect((await persistence.loadItems(ws)).length).toBe(1201);
    expect(await persistence.getLastSeq(ws)).toBe(1201);
  });
});

describe("sending", () => {
  it("sends 250 creations in three batches", async () => {
    const { owner, ws, store, errors } = await ownWorkspace("sender");
    const collection = store.createCollection("Many");
    await settled(store);
    const batchCall = `POST /v1/workspaces/${ws}/items/batch`;
    const before = count(owner, batchCall);
    const made = Array.from({ length: 250 }, (_, i) => store.createRequest(collection.id, { name: `R ${i}` }));
    await settled(store);
    expect(count(owner, batchCall) - before).toBe(3);
    expect(errors).toEqual([]);
    expect(made.every((item) => store.get(item.id)?.version === 1)).toBe(true);
    const pulled = storeOf(owner, ws, null).store;
    await pulled.load();
    expect(pulled.orderedChildren(collection.id).map((item) => item.id)).toEqual(made.map((item) => item.id));
  });

  it("sends a folder made after an edit before the edited item moved into it", async () => {
    const { owner, ws, store, errors } = await ownWorkspace("mover");
    const collection = store.createCollection("Home");
    const x = store.createRequest(collection.id, { name: "X" });
    await settled(store);
    store.rename(x.id, "X edited");
    const folder = store.createFolder(collection.id, "F")!;
    expect(store.move(x.id, folder.id)).toBeNull();
    await settled(store);
    expect(errors).toEqual([]);
    const other = storeOf(owner, ws, null).store;
    await other.load();
    expect(other.get(x.id)).toMatchObject({ parentId: folder.id, collectionId: collection.id, payload: { name: "X edited" } });
  });
});

describe("two clients in one workspace", () => {
  it("see each other's edits, and Keep mine puts the client's payload on the service after a conflict", async () => {
    const alice = await signedInUser(service, "alice");
    const bob = await signedInUser(service, "bob");
    const ws = await sharedWorkspace(service, alice, [bob]);
    const a = storeOf(alice, ws);
    const b = storeOf(bob, ws);
    await Promise.all([a.store.load(), b.store.load()]);

    const collection = a.store.createCollection("Shared");
    const request = a.store.createRequest(collection.id, { name: "Get orders", method: "GET", url: "https://api.test/orders" });
    await settled(a.store);
    await b.store.pull();
    expect(nameOf(b.store, request.id)).toBe("Get orders");
    expect(b.store.get(request.id)?.updatedBy).toBe(alice.id);

    b.store.rename(request.id, "List orders");
    await settled(b.store);
    await a.store.pull();
    expect(nameOf(a.store, request.id)).toBe("List orders");

    // Both edit version 2; Bob's reaches the service first.
    b.store.rename(request.id, "Bob's name");
    await settled(b.store);
    const mine = { ...a.store.get(request.id)!.payload!, name: "Alice's name" };
    a.store.updatePayload(request.id, mine);
    await vi.waitFor(() => expect(a.conflicts).toHaveLength(1));
    expect(a.conflicts[0]).toMatchObject({ id: request.id, local: { payload: { name: "Alice's name" } }, current: { version: 3, payload: { name: "Bob's name" } } });
    await settled(a.store);
    expect(nameOf(a.store, request.id)).toBe("Bob's name");

    a.store.keepMine(request.id, mine);
    await settled(a.store);
    await b.store.pull();
    expect(b.store.get(request.id)).toMatchObject({ version: 4, payload: { name: "Alice's name" } });
    expect(b.conflicts).toEqual([]);
  });
});

describe("the service going away", () => {
  it("works offline with edits queued, and drains the queue once the service is back", async () => {
    const { owner, ws, store, persistence } = await ownWorkspace("offline");
    const collection = store.createCollection("Before");
    await settled(store);

    await service.stop();
    try {
      store.rename(collection.id, "While away");
      const request = store.createRequest(collection.id, { name: "Made while away" });
      await vi.waitFor(() => expect(store.getSnapshot()).toMatchObject({ status: "offline", lastErrorCode: "NETWORK_ERROR" }));
      // The failed batch stays as it is; later edits coalesce in one behind it.
      store.rename(request.id, "Renamed while away");
      store.rename(request.id, "Renamed again while away");
      expect(store.pendingBatches).toBe(2);
      await store.whenPersisted();
      expect((await persistence.outbox.peek(ws)).map((row) => [row.ops.length, row.attempts])).toEqual([[2, 1], [1, 0]]);
      expect(nameOf(store, collection.id)).toBe("While away");
    } finally {
      await service.start();
    }
    // The retry timer brings it back by itself.
    await settled(store, 15_000);
    expect(await persistence.outbox.peek(ws)).toEqual([]);
    const fresh = storeOf(owner, ws, null).store;
    await fresh.load();
    expect(fresh.orderedChildren(collection.id).map((item) => nameOf(fresh, item.id))).toEqual(["Renamed again while away"]);
    expect(nameOf(fresh, collection.id)).toBe("While away");
  }, 30_000);

  it("backs off 2, 4, 8, 16 and 32 seconds with edits queued, one failure counted for each retry", async () => {
    const { store } = await ownWorkspace("backoff");
    const collection = store.createCollection("Queued");
    await settled(store);
    const waits: number[] = [];
    const timer = vi.spyOn(globalThis, "setTimeout");
    await service.stop();
    try {
      const waitSet = () => {
        // The retry timer: the last wait of two seconds or more set since the step began.
        const set = timer.mock.calls.map(([, ms]) => ms ?? 0).filter((ms) => ms >= 2_000);
        timer.mockClear();
        return set.at(-1);
      };
      store.rename(collection.id, "While away");
      await vi.waitFor(() => expect(store.getSnapshot().status).toBe("offline"));
      waits.push(waitSet()!);
      for (let i = 0; i < 4; i++) {
        await store.retryNow();
        waits.push(waitSet()!);
      }
    } finally {
      timer.mockRestore();
      await service.start();
    }
    expect(waits).toEqual([2_000, 4_000, 8_000, 16_000, 32_000]);
    await store.retryNow();
    await settled(store);
    expect(nameOf(store, collection.id)).toBe("While away");
  }, 30_000);
});

describe("two members, one of them offline", () => {
  it("raise no conflict when both only moved the same request", async () => {
    const alice = await signedInUser(service, "alice-mover");
    const bob = await signedInUser(service, "bob-mover");
    const ws = await sharedWorkspace(service, alice, [bob]);
    const a = storeOf(alice, ws);
    const b = storeOf(bob, ws);
    await Promise.all([a.store.load(), b.store.load()]);
    const collection = a.store.createCollection("Shop");
    const [first, second, third] = ["One", "Two", "Three"].map((name) => a.store.createRequest(collection.id, { name }));
    await settled(a.store);
    await b.store.pull();

    await service.stop();
    try {
      expect(a.store.move(third!.id, collection.id, first!.id)).toBeNull();
      await vi.waitFor(() => expect(a.store.getSnapshot().status).toBe("offline"));
    } finally {
      await service.start();
    }
    expect(b.store.move(third!.id, collection.id, second!.id)).toBeNull();
    await settled(b.store);
    await a.store.retryNow();
    await settled(a.store);
    expect(a.conflicts).toEqual([]);
    const order = (store: WorkspaceStore) => store.orderedChildren(collection.id).map((item) => nameOf(store, item.id));
    expect(order(a.store)).toEqual(["One", "Three", "Two"]);
    expect(order(a.store)).toEqual(order(b.store));
  }, 30_000);
});

describe("restarting", () => {
  it.each([
    ["offline", true],
    ["online", false],
  ])("keeps an edit made while the stored copy is still being read (%s)", async (name, away) => {
    const { owner, ws, persistence, store: before } = await ownWorkspace(`restart-${name}`);
    const collection = before.createCollection("Home");
    const request = before.createRequest(collection.id, { name: "Before" });
    await settled(before);
    await service.stop();
    try {
      before.rename(request.id, "Older");
      await vi.waitFor(() => expect(before.getSnapshot().status).toBe("offline"));
      await before.whenPersisted();
      before.dispose();
    } finally {
      if (!away) await service.start();
    }

    // The stored outbox comes in last, after the items are shown and one of them was edited again.
    let letOutboxIn!: () => void;
    const outboxRead = new Promise<void>((resolve) => (letOutboxIn = resolve));
    const slow: Persistence = {
      ...persistence,
      outbox: { ...persistence.outbox, peek: async (id, limit) => (await outboxRead, persistence.outbox.peek(id, limit)) },
    };
    const { store, conflicts } = storeOf(owner, ws, slow);
    let back = !away;
    try {
      const loading = store.load();
      await vi.waitFor(() => expect(store.get(request.id)).toBeDefined());
      store.rename(request.id, "Newer");
      letOutboxIn();
      await loading;
      expect(nameOf(store, request.id)).toBe("Newer");
      if (!back) await service.start();
      back = true;
      await store.retryNow();
      await settled(store);
      expect(conflicts).toEqual([]);
      expect(nameOf(store, request.id)).toBe("Newer");
    } finally {
      store.dispose();
      if (!back) await service.start();
    }
    const fresh = storeOf(owner, ws, null).store;
    await fresh.load();
    expect(fresh.get(request.id)).toMatchObject({ version: 3, payload: { name: "Newer" } });
  }, 30_000);
});

describe("a batch the service refuses whole", () => {
  it("undoes only the operation it refuses, found by sending halves, and names it once", async () => {
    const owner = await signedInUser(service, "refused");
    const ws = await sharedWorkspace(service, owner);
    const persistence = sqlitePersistence(owner.id);
    let spoiled = "";
    // One writer seals an envelope the service's record refuses, which fails the batch it is in.
    const { store, errors } = storeOf(owner, ws, persistence, (context, payload) => {
      const envelope = encodeItemPayload(context, payload);
      return context.itemId === spoiled ? { ...envelope, nonce: "short" } : envelope;
    });
    await store.load();
    const collection = store.createCollection("Import");
    await settled(store);
    const made = store.editTogether(() =>
      Array.from({ length: 7 }, (_, i) => {
        const request = store.createRequest(collection.id, { name: `R ${i}` });
        if (i === 4) spoiled = request.id;
        return request;
      }),
    );
    await settled(store);
    expect(errors).toEqual([{ id: spoiled, code: "VALIDATION_ERROR", message: expect.stringContaining("nonce"), name: "R 4" }]);
    expect(store.get(spoiled)).toBeUndefined();
    expect(await persistence.outbox.peek(ws)).toEqual([]);
    const fresh = storeOf(owner, ws, null).store;
    await fresh.load();
    expect(fresh.orderedChildren(collection.id).map((item) => item.id)).toEqual(made.filter((item) => item.id !== spoiled).map((item) => item.id));
  });

  it("for a missing right undoes the batch's edits with one message", async () => {
    const owner = await signedInUser(service, "owner-of-viewer");
    const viewer = await signedInUser(service, "viewer");
    const seeded = await service.dev("POST", "/dev/workspaces", { ownerEmail: owner.email, members: [{ email: viewer.email, role: "viewer" }] });
    const ws = seeded.workspaceId as string;
    const o = storeOf(owner, ws);
    await o.store.load();
    const collection = o.store.createCollection("Read only");
    await settled(o.store);
    const v = storeOf(viewer, ws);
    await v.store.load();
    v.store.editTogether(() => {
      v.store.rename(collection.id, "Mine now");
      v.store.createRequest(collection.id, { name: "A" });
      v.store.createRequest(collection.id, { name: "B" });
    });
    await vi.waitFor(() => expect(v.store.getSnapshot().status).toBe("error"));
    expect(v.errors).toEqual([{ id: collection.id, code: "FORBIDDEN", message: expect.any(String) }]);
    expect(nameOf(v.store, collection.id)).toBe("Read only");
    expect(v.store.children(collection.id)).toEqual([]);
    expect(count(viewer, `POST /v1/workspaces/${ws}/items/batch`)).toBe(1);
  });
});
