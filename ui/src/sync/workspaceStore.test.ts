import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadCrypto } from "../crypto/sodium";
import type { ItemOp } from "../shared/api/requests";
import { parsePayload, type ItemPayload } from "../shared/records/payloadSchemas";
import type { TreeNode } from "./item";
import { createMemoryLocalStore } from "./localStoreMemory";
import type { Persistence, RowOpener, SealedPart, StoredItem, StoredRow } from "./localStoreTypes";
import { buildTree } from "./tree";
import { WorkspaceStore, type SyncConflict, type SyncItemError } from "./workspaceStore";
import { FakeItemService, WS, loadedStore, offline, plainCodec, refused, sealed, testStore } from "./workspaceStore.testkit";

const C = "0190a000-0000-7000-8000-000000000c01";
const C2 = "0190a000-0000-7000-8000-000000000c02";
const F = "0190a000-0000-7000-8000-000000000f01";
const R1 = "0190a000-0000-7000-8000-000000000a01";
const R2 = "0190a000-0000-7000-8000-000000000a02";
const OTHER = "0190a000-0000-7000-8000-000000000a03";

let service: FakeItemService;
let persistence: Persistence;

/** A stored item handed over as the local store hands its rows, sealed part apart. */
const asRow = ({ payload, updatedBy, ...plain }: StoredItem): StoredRow => ({ ...plain, sealed: { payload, updatedBy } });
const openAsIs: RowOpener = (_id, sealed) => sealed as SealedPart;

beforeEach(() => {
  service = new FakeItemService();
  persistence = createMemoryLocalStore().persistence;
});

function makeStore(options: { persistence?: Persistence | null; retryEvents?: EventTarget; decode?: typeof plainCodec.decode } = {}) {
  const store = testStore(service, {
    decode: options.decode ?? plainCodec.decode,
    persistence: options.persistence === undefined ? persistence : options.persistence,
    retryEvents: options.retryEvents ?? null,
  });
  const conflicts: SyncConflict[] = [];
  const errors: SyncItemError[] = [];
  store.onConflict((c) => conflicts.push(c));
  store.onError((e) => errors.push(e));
  return { store, conflicts, errors };
}

/** A collection C with folder F (holding R2) and request R1, all confirmed, and a loaded store. */
async function seeded(options: Parameters<typeof makeStore>[0] = {}) {
  service.put(C, "collection", null, { name: "C" });
  service.put(F, "folder", C, { name: "F" }, { sortKey: "a0" });
  service.put(R1, "request", C, { name: "R1" }, { sortKey: "a1" });
  service.put(R2, "request", F, { name: "R2" });
  service.put(C2, "collection", null, { name: "C2" }, { sortKey: "Zz" });
  const made = makeStore(options);
  await made.store.load();
  return made;
}

/** Waits until the store has sent everything and is idle. */
async function settled(store: WorkspaceStore) {
  await vi.waitFor(() => {
    expect(store.pendingBatches).toBe(0);
    expect(store.getSnapshot().status).not.toBe("saving");
  });
  await store.whenPersisted();
}

const goOffline = async (store: WorkspaceStore) => {
  service.changesFailures.push(offline());
  await store.pull();
  expect(store.getSnapshot().status).toBe("offline");
};

const summary = (ops: ItemOp[]) => ops.map((op) => `${op.op} ${op.id.slice(-4)} @${op.baseVersion}`);

describe("operations and coalescing", () => {
  it("sends nothing for an item created and deleted before it was sent", async () => {
    const { store } = await seeded();
    await goOffline(store);
    const made = store.createRequest(C, { name: "Temp" });
    store.remove(made.id);
    expect(store.pendingBatches).toBe(0);
    expect(store.get(made.id)).toBeUndefined();
  });

  it("coalesces saves made while offline into one upsert on the confirmed version", async () => {
    const { store } = await seeded();
    await goOffline(store);
    store.rename(R1, "one");
    store.rename(R1, "two");
    store.rename(F, "folder");
    store.rename(R1, "three");
    await store.retryNow();
    expect(service.batches.map(summary)).toEqual([["upsert 0a01 @1", "upsert 0f01 @1"]]);
    expect(service.payloadOf(R1)).toMatchObject({ name: "three" });
    expect(store.get(R1)).toMatchObject({ version: 2, payload: { name: "three" } });
  });

  it("puts a second save behind a failed batch, on the version the first one will make", async () => {
    const { store } = await seeded();
    service.batchFailures.push(refused(500, "INTERNAL"));
    store.rename(R1, "first");
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("error"));
    store.rename(R1, "second");
    await settled(store);
    expect(service.batches.map(summary)).toEqual([["upsert 0a01 @1"], ["upsert 0a01 @1"], ["upsert 0a01 @2"]]);
    expect(service.payloadOf(R1)).toMatchObject({ name: "second" });
    expect(store.getSnapshot()).toMatchObject({ status: "idle", lastErrorCode: null });
  });

  it("sends one delete for a folder and shows its children deleted at once", async () => {
    const { store } = await seeded();
    store.remove(F);
    expect(store.get(F)).toBeUndefined();
    expect(store.getSnapshot().items.get(R2)?.deleted).toBe(true);
    await settled(store);
    expect(service.batches.map(summary)).toEqual([["delete 0f01 @1"]]);
  });

  it("splits 250 creations made offline into batches of 100, 100 and 50, each stored once", async () => {
    const { store } = await seeded();
    await goOffline(store);
    const add = vi.spyOn(persistence.outbox, "add");
    for (let i = 0; i < 250; i++) store.createRequest(C, { name: `R ${i}` });
    expect(store.pendingBatches).toBe(3);
    await store.whenPersisted();
    // Each creation reopened the last batch; only the batches still queued were written.
    expect((await persistence.outbox.peek(WS)).map((row) => row.ops.length)).toEqual([100, 100, 50]);
    expect(add).toHaveBeenCalledTimes(3);
    await store.retryNow();
    expect(service.batches.map((ops) => ops.length)).toEqual([100, 100, 50]);
    const keys = store.orderedChildren(C).map((item) => item.payload && "name" in item.payload && item.payload.name);
    expect(keys.slice(-2)).toEqual(["R 248", "R 249"]);
  });

  it.each([
    ["to the end", null, ["F", "R1", "R2"]],
    ["before R1", R1, ["F", "R2", "R1"]],
    ["before an unknown sibling (the end)", C2, ["F", "R1", "R2"]],
  ])("moves an item %s", async (_name, beforeId, order) => {
    const { store } = await seeded();
    expect(store.move(R2, C, beforeId)).toBeNull();
    expect(store.orderedChildren(C).map((i) => (i.payload as { name: string }).name)).toEqual(order);
    if (beforeId === null) expect(store.get(R2)!.sortKey > "a1").toBe(true);
    expect(store.get(R2)).toMatchObject({ parentId: C, collectionId: C });
  });

  it.each([
    ["into itself", F, F, "cycle"],
    ["a request to the top level", R1, null, "invalid_parent"],
    ["a missing item", "0190a000-0000-7000-8000-00000000dead", C, "invalid_parent"],
  ])("refuses to move %s", async (_name, id, parentId, code) => {
    const { store } = await seeded();
    expect(store.move(id, parentId)).toBe(code);
    expect(store.pendingBatches).toBe(0);
  });

  it("queues the siblings a placement had to give new keys", async () => {
    service.put(C, "collection", null, { name: "C" });
    // Neighbours so close that a key between them would be longer than the service takes.
    const tight = "a0" + "V".repeat(61);
    service.put(R1, "request", C, { name: "R1" }, { sortKey: tight });
    service.put(R2, "request", C, { name: "R2" }, { sortKey: tight + "1" });
    const { store } = makeStore();
    await store.load();
    const made = store.createRequest(C, { name: "new" });
    expect(store.move(made.id, C, R2)).toBeNull();
    await settled(store);
    const sent = service.batches.flat().filter((op) => op.op === "upsert");
    expect(new Set(sent.map((op) => op.id))).toEqual(new Set([made.id, R1, R2]));
    expect(sent.every((op) => op.op === "upsert" && op.sortKey.length <= 64)).toBe(true);
    expect(store.orderedChildren(C).map((i) => i.id)).toEqual([R1, made.id, R2]);
  });

  it("duplicates a folder with its subtree, the root named as a copy right after the original", async () => {
    const { store } = await seeded();
    const copy = store.duplicate(F)!;
    expect(copy.payload).toMatchObject({ name: "F Copy" });
    expect(store.orderedChildren(C).map((i) => i.id)).toEqual([F, copy.id, R1]);
    const [child] = store.children(copy.id);
    expect(child).toMatchObject({ collectionId: C, version: 0, payload: { name: "R2" } });
    await settled(store);
    expect(service.batches[0]!.map((op) => op.id)).toEqual([copy.id, child!.id]);
  });

  it.each([
    ["a name of 195 characters", 195, "x".repeat(195) + " Copy"],
    ["a name of 196 characters", 196, "x".repeat(195) + " Copy"],
    ["a name of 200 characters", 200, "x".repeat(195) + " Copy"],
  ])("names the copy of an item with %s within the limit, so that it opens again", async (_case, length, copyName) => {
    const { store } = await seeded();
    store.rename(F, "x".repeat(length));
    const copy = store.duplicate(F)!;
    expect(copy.payload).toMatchObject({ name: copyName });
    await settled(store);
    const reader = await loadedStore(service);
    expect(reader.get(copy.id)).toMatchObject({ decodeError: undefined, payload: { name: copyName } });
  });

  it("never takes a payload its record refuses, from any writer: nothing changes and nothing is queued", async () => {
    const { store } = await seeded();
    const r1 = store.get(R1)!.payload as ItemPayload & { headers: unknown[] };
    const c = store.get(C)!.payload!;
    const tooLong = [{ id: "h1", key: "X-Big", value: "x".repeat(100_001) }];
    const refusals = [
      store.updatePayload(R1, { ...r1, headers: tooLong } as ItemPayload),
      store.keepMine(C, { ...c, variables: [{ id: "v1", key: "k".repeat(1025), value: "" }] } as ItemPayload),
      store.rename(C, "n".repeat(201)),
      store.rename(C, "   "),
    ];
    expect(refusals.map((refusal) => refusal?.name)).toEqual(Array(4).fill("PayloadValidationError"));
    expect(() => store.importItem("request", C, { ...r1, url: "u".repeat(8193) } as ItemPayload)).toThrow("8192");
    expect(store.get(R1)!.payload).toBe(r1);
    expect(store.get(C)!.payload).toBe(c);
    expect(store.children(C)).toHaveLength(2);
    expect(store.hasPendingChanges(R1) || store.hasPendingChanges(C)).toBe(false);
    expect(store.getSnapshot().status).toBe("idle");
  });

  it("creates collections first, folders and requests last among their siblings", async () => {
    const { store } = await seeded();
    const first = store.createCollection("New");
    expect(store.orderedChildren(null).map((i) => i.id)).toEqual([first.id, C2, C]);
    expect(store.createFolder(R1)).toBeNull();
    const folder = store.createFolder(C)!;
    expect(store.orderedChildren(C).at(-1)!.id).toBe(folder.id);
    expect(store.createItem("environment", null, { name: "Env" })?.collectionId).toBeNull();
  });

  it("imports items after their last sibling, and where they may go only", async () => {
    const { store } = await seeded();
    const collection = store.importItem("collection", null, { name: "Imported" } as ItemPayload)!;
    const environment = store.importItem("environment", null, { schemaVersion: 1, name: "Env", variables: [] } as ItemPayload)!;
    const folder = store.importItem("folder", C, { name: "Last" } as ItemPayload)!;
    expect(store.orderedChildren(null).filter((i) => i.type === "collection").map((i) => i.id)).toEqual([C2, C, collection.id]);
    expect(store.orderedChildren(C).map((i) => i.id)).toEqual([F, R1, folder.id]);
    expect([environment.collectionId, folder.collectionId]).toEqual([null, C]);
    expect(store.importItem("folder", R1, { name: "No" } as ItemPayload)).toBeNull();
    expect(store.importItem("request", null, { name: "No" } as ItemPayload)).toBeNull();
  });

  it.each<[string, (store: WorkspaceStore, parentId: string) => Promise<unknown> | unknown]>([
    ["a sibling was moved after the last one imported", (store, parentId) => store.move(parentId === C ? R1 : R2, parentId)],
    ["an item was moved in from another parent", (store, parentId) => store.move(parentId === C ? R2 : R1, parentId)],
    [
      "the service placed a sibling after it",
      (store, parentId) => (service.put(OTHER, "request", parentId, { name: "elsewhere" }, { sortKey: "zz" }), store.pull()),
    ],
  ])("imports after the last sibling when %s", async (_case, change) => {
    const { store } = await seeded();
    for (const parentId of [C, F]) {
      store.importItem("request", parentId, { name: "first" } as ItemPayload);
      await change(store, parentId);
      const next = store.importItem("request", parentId, { name: "next" } as ItemPayload)!;
      expect(store.orderedChildren(parentId).at(-1)!.id).toBe(next.id);
    }
  });

  it("imports after a last sibling whose key can't be extended by giving the siblings new keys", async () => {
    service.put(C, "collection", null, { name: "C" });
    service.put(R1, "request", C, { name: "R1" }, { sortKey: "a0" });
    service.put(R2, "request", C, { name: "R2" }, { sortKey: "a1" });
    service.put(F, "folder", C, { name: "F" }, { sortKey: "z".repeat(64) });
    const { store } = makeStore();
    await store.load();
    const made = store.importItem("request", C, { name: "new" } as ItemPayload)!;
    expect(store.orderedChildren(C).map((i) => i.id)).toEqual([R1, R2, F, made.id]);
    expect(store.orderedChildren(C).every((i) => i.sortKey.length <= 64)).toBe(true);
    await settled(store);
    // The siblings' new keys are queued with the new item.
    expect(service.batches.flat().map((op) => op.id)).toEqual(expect.arrayContaining([F, made.id]));
  });
});

describe("a long queue", () => {
  /** The store's calls to the service in order, "send" or "pull". */
  function recordCalls() {
    const calls: string[] = [];
    const { changes, batch } = service.api.items;
    service.api.items.changes = async (...args) => (calls.push("pull"), changes(...args));
    service.api.items.batch = async (...args) => (calls.push("send"), batch(...args));
    return calls;
  }

  it("goes out batch after batch, saving throughout, with one pull after the last", async () => {
    const { store } = await seeded();
    const calls = recordCalls();
    let open!: () => void;
    service.gate = new Promise((resolve) => (open = resolve));
    store.createRequest(C, { name: "first" });
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("saving"));
    for (let i = 0; i < 250; i++) store.createRequest(C, { name: `R ${i}` });
    const statuses: string[] = [];
    store.subscribe(() => statuses.push(store.getSnapshot().status));
    service.gate = null;
    open();
    await settled(store);
    expect(service.batches.map((ops) => ops.length)).toEqual([1, 100, 100, 50]);
    expect(calls).toEqual(["send", "send", "send", "send", "pull"]);
    // Saving until the last answer; the answers that only confirm come out together with it.
    expect(statuses).toContain("idle");
    expect(statuses.slice(0, statuses.indexOf("idle")).every((status) => status === "saving")).toBe(true);
    expect(store.getSnapshot().lastSeq).toBe(service.seq);
    expect(store.orderedChildren(C).filter((item) => item.version === 1)).toHaveLength(253);
    const { items } = store.getSnapshot();
    expect(store.orderedChildren(C).every((item) => items.get(item.id) === item)).toBe(true);
  });

  const OTHER_DEVICE = "0190a000-0000-7000-8000-000000000a09";
  it.each<[string, boolean]>([
    ["its answers were the only changes", false],
    ["a change made elsewhere came between two of its batches", true],
  ])("pulls after its batches only what it does not hold when %s", async (_, elsewhere) => {
    const { store } = await seeded();
    const loadedAt = service.seq;
    service.batchFailures.push(
      () => undefined,
      (ops) => {
        if (elsewhere) service.put(OTHER_DEVICE, "request", C, { name: "from elsewhere" });
        return ops.map((op) => service.apply(op));
      },
    );
    store.editTogether(() => {
      for (let i = 0; i < 250; i++) store.createRequest(C, { name: `R ${i}` });
    });
    await settled(store);
    expect(service.batches).toHaveLength(3);
    // The pull after the last batch starts where the answers left off, unless something came between.
    expect(service.pulls.at(-1)).toBe(elsewhere ? service.items.get(OTHER_DEVICE)!.seq - 1 : service.seq);
    expect(service.pulls.at(-1)).toBeGreaterThan(loadedAt);
    expect(store.get(OTHER_DEVICE) !== undefined).toBe(elsewhere);
    expect(store.getSnapshot().lastSeq).toBe(service.seq);
    expect(await persistence.getLastSeq(WS)).toBe(service.seq);
  });

  it("shows an edit the service refused at once, while the batches behind it are still to go", async () => {
    const { store, errors } = await seeded();
    let open!: () => void;
    service.gate = new Promise((resolve) => (open = resolve));
    store.createRequest(C, { name: "first" });
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("saving"));
    const made = store.editTogether(() => Array.from({ length: 250 }, (_, i) => store.createRequest(C, { name: `R ${i}` })));
    const refusedId = made[0]!.id;
    // The second batch's first item is refused; the rest are taken.
    service.batchFailures.push(
      () => undefined,
      (ops) => ops.map((op, i) => (i === 0 ? { status: "error" as const, id: op.id, code: "FORBIDDEN", message: "No" } : service.apply(op))),
    );
    const seen: { sent: number; shown: boolean }[] = [];
    store.subscribe(() => seen.push({ sent: service.batches.length, shown: store.getSnapshot().items.has(refusedId) }));
    service.gate = null;
    open();
    await settled(store);
    expect(errors.map((error) => error.id)).toEqual([refusedId]);
    expect(seen).toContainEqual({ sent: 2, shown: false });
  });

  it("stores each full batch queued behind the one in flight once, however many hundreds follow it", async () => {
    const { store } = await seeded();
    let open!: () => void;
    service.gate = new Promise((resolve) => (open = resolve));
    const add = vi.spyOn(persistence.outbox, "add");
    const remove = vi.spyOn(persistence.outbox, "remove");
    const hundred = (round: number) =>
      store.editTogether(() => {
        for (let i = 0; i < 100; i++) store.createRequest(C, { name: `R ${round}.${i}` });
      });
    hundred(0);
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("saving"));
    for (let round = 1; round <= 3; round++) {
      hundred(round);
      // Stored before the next hundred reopens it.
      await store.whenPersisted();
    }
    expect(add).toHaveBeenCalledTimes(4);
    expect(remove).not.toHaveBeenCalled();
    service.gate = null;
    open();
    await settled(store);
    expect(service.batches.map((ops) => ops.length)).toEqual([100, 100, 100, 100]);
    expect(await persistence.outbox.peek(WS)).toEqual([]);
    const names = store.orderedChildren(C).map((item) => (item.payload as { name: string }).name);
    expect(names.slice(-101, -99)).toEqual(["R 2.99", "R 3.0"]);
  });

  it("takes edits made together as one change, queued when they are done", async () => {
    const { store } = await seeded();
    let changes = 0;
    store.subscribe(() => changes++);
    const made = store.editTogether(() => [store.createRequest(C, { name: "a" }), store.createRequest(C, { name: "b" })]);
    expect(changes).toBe(1);
    expect(store.getSnapshot().items.get(made[1]!.id)?.payload).toMatchObject({ name: "b" });
    expect(store.pendingBatches).toBe(1);
    await settled(store);
    expect(service.batches.map((ops) => ops.map((op) => op.id))).toEqual([made.map((item) => item.id)]);
  });

  it("queues edits made together not to be shown now at once, and shows them with the next snapshot or after a quarter of a second", async () => {
    vi.useFakeTimers({ toFake: ["performance"] });
    try {
      const { store } = await seeded();
      const shown: boolean[] = [];
      const held = { id: "" };
      store.subscribe(() => shown.push(store.getSnapshot().items.has(held.id)));
      store.createRequest(C, { name: "shown now" });
      held.id = store.editTogether(() => store.createRequest(C, { name: "held" }), false).id;
      const later = held.id;
      expect(shown).toEqual([false]);
      expect(store.get(later)).toBeDefined();
      expect(store.hasPendingChanges(later)).toBe(true);
      // Queued all the same: it goes out, and the snapshot after the send shows it.
      await settled(store);
      expect(service.batches.flat().map((op) => op.id)).toContain(later);
      expect(shown.at(-1)).toBe(true);

      vi.advanceTimersByTime(250);
      const quiet = store.editTogether(() => store.createRequest(C, { name: "after a quiet time" }), false).id;
      expect(store.getSnapshot().items.has(quiet)).toBe(true);
      await settled(store);
    } finally {
      vi.useRealTimers();
    }
  });

  it("opens and stores again only the records of a pull it does not hold at that version", async () => {
    const decode = vi.fn(plainCodec.decode!);
    const { store } = makeStore({ decode });
    await store.load();
    const saved: string[] = [];
    const saveItems = persistence.saveItems.bind(persistence);
    vi.spyOn(persistence, "saveItems").mockImplementation(async (ws, items) => (saved.push(...items.map((item) => item.id)), saveItems(ws, items)));
    const mine = store.createCollection("Mine");
    await settled(store);
    // The service's answer carried back what was sent: nothing to open, stored once.
    expect(decode).not.toHaveBeenCalled();
    expect(saved).toEqual([mine.id]);

    service.put(C, "collection", null, { name: "theirs" });
    await store.pull();
    await store.whenPersisted();
    expect(saved).toEqual([mine.id, C]);
    expect(store.get(C)?.payload).toMatchObject({ name: "theirs" });
    expect(store.get(mine.id)).toMatchObject({ version: 1, payload: { name: "Mine" } });
    // Only the record it did not hold was opened, and only once read.
    expect(decode).toHaveBeenCalledTimes(1);
  });
});

describe("parents before children", () => {
  it("sends a new folder before the item moved into it when the reopened batch held the item's edit", async () => {
    const { store, errors } = await seeded();
    await goOffline(store);
    store.rename(R1, "edited");
    const folder = store.createFolder(C, "New home")!;
    expect(store.move(R1, folder.id)).toBeNull();
    expect(store.pendingBatches).toBe(1);
    await store.retryNow();
    expect(service.batches[0]!.map((op) => op.id)).toEqual([folder.id, R1]);
    expect(errors).toEqual([]);
    expect(service.items.get(R1)).toMatchObject({ parentId: folder.id });
    expect(service.payloadOf(R1)).toMatchObject({ name: "edited" });
  });
});

describe("reconciling results", () => {
  it("takes the service's item on a conflict, tells the handlers, and keepMine wins over it", async () => {
    const { store, conflicts } = await seeded();
    await goOffline(store);
    store.rename(R1, "mine");
    service.put(R1, "request", C, { name: "theirs" }, { sortKey: "a1" });
    await store.retryNow();
    expect(conflicts).toHaveLength(1);
    expect(conflicts[0]).toMatchObject({ id: R1, local: { payload: { name: "mine" } }, current: { version: 2, payload: { name: "theirs" } } });
    expect(store.get(R1)?.payload).toMatchObject({ name: "theirs" });
    store.keepMine(R1, conflicts[0]!.local!.payload!);
    await settled(store);
    expect(service.batches.at(-1)!.map((op) => op.baseVersion)).toEqual([2]);
    expect(service.payloadOf(R1)).toMatchObject({ name: "mine" });
  });

  it.each([
    ["the same payload, parent and key", {}, 0],
    ["another payload", { name: "theirs" }, 1],
    ["the same payload and parent under another sort key", { sortKey: "b5" }, 0],
  ])("raises a conflict event for %s", async (_name, change, events) => {
    const { store, conflicts } = await seeded();
    await goOffline(store);
    store.rename(R1, "same");
    const { sortKey, ...payload } = change as { sortKey?: string; name?: string };
    service.put(R1, "request", C, { name: "same", ...payload }, { sortKey: sortKey ?? "a1" });
    await store.retryNow();
    expect(conflicts).toHaveLength(events);
    expect(store.get(R1)).toMatchObject({ version: 2, sortKey: sortKey ?? "a1" });
    expect(store.hasPendingChanges(R1)).toBe(false);
  });

  it("undoes a refused edit and reports the service's message", async () => {
    const { store, errors } = await seeded();
    service.batchFailures.push(() => [{ status: "error", id: R1, code: "PAYLOAD_TOO_LARGE", message: "Too large" }]);
    store.rename(R1, "huge");
    const made = store.createRequest(C, { name: "new" });
    await settled(store);
    expect(errors).toEqual([{ id: R1, code: "PAYLOAD_TOO_LARGE", message: "Too large", name: "huge" }]);
    expect(store.get(R1)?.payload).toMatchObject({ name: "R1" });
    expect(store.get(made.id)).toBeDefined();
  });

  it.each([
    ["a folder delete brings the folder's children back", (store: WorkspaceStore) => store.remove(F), { deleted: false, collectionId: C }],
    ["a move restores the collection below the item", (store: WorkspaceStore) => store.move(F, C2), { deleted: false, collectionId: C }],
  ])("reverting %s", async (_name, act, expected) => {
    const { store, errors } = await seeded();
    service.batchFailures.push((ops) => ops.map((op) => ({ status: "error" as const, id: op.id, code: "FORBIDDEN", message: "No" })));
    act(store);
    await settled(store);
    expect(errors.map((e) => e.id)).toEqual([F]);
    expect(store.get(F)).toMatchObject({ parentId: C, collectionId: C, deleted: false });
    expect(store.getSnapshot().items.get(R2)).toMatchObject(expected);
  });

  it("keeps a child's own pending edit when its parent's refused delete is undone", async () => {
    const { store } = await seeded();
    await goOffline(store);
    store.rename(R2, "kept");
    store.remove(F);
    service.batchFailures.push((ops) => ops.map((op) => (op.id === F ? { status: "error" as const, id: F, code: "FORBIDDEN", message: "No" } : service.apply(op))));
    await store.retryNow();
    expect(store.get(R2)).toMatchObject({ deleted: false, payload: { name: "kept" } });
    expect(service.payloadOf(R2)).toMatchObject({ name: "kept" });
  });
});

describe("a batch refused as a whole", () => {
  it.each([
    // A missing right concerns every edit; a bad operation, once found, only its own.
    ["a missing right", refused(403, "FORBIDDEN", "You can't edit this workspace"), "error"],
    ["a validation error", refused(400, "VALIDATION_ERROR", "ops.0.sortKey: Invalid sort key"), "idle"],
  ])("for %s is undone and reported, and later edits flow", async (_name, error, status) => {
    const { store, errors } = await seeded();
    service.batchFailures.push(error);
    store.rename(R1, "refused");
    await vi.waitFor(() => expect(errors).toHaveLength(1));
    expect(store.getSnapshot()).toMatchObject({ status, lastErrorCode: status === "error" ? error.code : null });
    expect(errors).toEqual([{ id: R1, code: error.code, message: error.message, name: "refused" }]);
    expect(store.get(R1)?.payload).toMatchObject({ name: "R1" });
    expect(store.pendingBatches).toBe(0);
    expect(service.batches).toHaveLength(1);
    store.rename(R2, "later");
    await settled(store);
    expect(service.payloadOf(R2)).toMatchObject({ name: "later" });
    expect(store.getSnapshot().status).toBe("idle");
    expect(await persistence.outbox.peek(WS)).toEqual([]);
  });

  it("stays queued after a failure a retry may fix, and is not sent again until asked", async () => {
    const { store } = await seeded();
    service.batchFailures.push(refused(500, "INTERNAL"));
    let open!: () => void;
    service.gate = new Promise((resolve) => (open = resolve));
    store.rename(R1, "waits");
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("saving"));
    // A second flush waits behind the batch in flight and must not resend it when it fails.
    store.rename(R2, "behind");
    service.gate = null;
    open();
    await vi.waitFor(() => expect(store.getSnapshot()).toMatchObject({ status: "error", lastErrorCode: "INTERNAL" }));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(service.batches).toHaveLength(1);
    expect(store.pendingBatches).toBe(2);
    await store.whenPersisted();
    expect((await persistence.outbox.peek(WS)).map((row) => row.attempts)).toEqual([1, 0]);
    await store.retry();
    await settled(store);
    expect(service.batches.map(summary)).toEqual([["upsert 0a01 @1"], ["upsert 0a01 @1"], ["upsert 0a02 @1"]]);
    expect(service.payloadOf(R1)).toMatchObject({ name: "waits" });
  });

  it.each([
    ["fails with it when it fails", refused(500, "INTERNAL"), "INTERNAL"],
    ["goes on when the service refuses the operation that it holds", refused(400, "VALIDATION_ERROR", "ops.0.sortKey: Invalid sort key"), null],
  ])("a flush that waits for the batch in flight %s", async (_name, error, failure) => {
    const { store } = await seeded();
    service.batchFailures.push(error);
    let open!: () => void;
    service.gate = new Promise((resolve) => (open = resolve));
    store.rename(R1, "waits");
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("saving"));
    const waiting = store.flush().then(
      () => null,
      (thrown: { code?: string }) => thrown.code,
    );
    service.gate = null;
    open();
    expect(await waiting).toBe(failure);
    expect(service.batches).toHaveLength(1);
  });

  it("never changes the batch in flight: edits made meanwhile go to a batch behind it", async () => {
    const { store } = await seeded();
    let open!: () => void;
    service.gate = new Promise((resolve) => (open = resolve));
    store.rename(R1, "a");
    await vi.waitFor(() => expect(store.getSnapshot().status).toBe("saving"));
    store.rename(R1, "b");
    store.rename(R1, "c");
    service.gate = null;
    open();
    await settled(store);
    expect(service.batches.map(summary)).toEqual([["upsert 0a01 @1"], ["upsert 0a01 @2"]]);
    expect(service.payloadOf(R1)).toMatchObject({ name: "c" });
  });
});

describe("offline and retries", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("waits 2, 4, 8, 16 and 32 seconds, then 60, and starts over after a successful page", async () => {
    vi.useFakeTimers();
    const { store } = makeStore();
    for (let i = 0; i < 7; i++) service.changesFailures.push(offline());
    await expect(store.load()).rejects.toMatchObject({ code: "NETWORK_ERROR" });
    expect(store.getSnapshot()).toMatchObject({ loaded: false, status: "offline", lastErrorCode: "NETWORK_ERROR" });
    const waits: number[] = [];
    for (let i = 0; i < 7; i++) {
      const before = Date.now();
      await vi.advanceTimersToNextTimerAsync();
      waits.push(Date.now() - before);
    }
    expect(waits).toEqual([2000, 4000, 8000, 16000, 32000, 60000, 60000]);
    expect(store.getSnapshot()).toMatchObject({ loaded: true, status: "idle" });
    service.changesFailures.push(offline());
    await store.pull();
    const before = Date.now();
    await vi.advanceTimersToNextTimerAsync();
    expect(Date.now() - before).toBe(2000);
    store.dispose();
  });

  it("retries at once on the online and focus events, only while offline", async () => {
    const events = new EventTarget();
    const { store } = await seeded({ retryEvents: events });
    const pulls = service.pulls.length;
    events.dispatchEvent(new Event("focus"));
    expect(service.pulls.length).toBe(pulls);
    await goOffline(store);
    store.rename(R1, "queued");
    expect(service.batches).toHaveLength(0);
    events.dispatchEvent(new Event("online"));
    await settled(store);
    expect(service.payloadOf(R1)).toMatchObject({ name: "queued" });
    expect(store.getSnapshot().status).toBe("idle");
    store.dispose();
    await goOffline(makeStore().store);
  });

  it("without persistence, a network failure is an error and nothing is retried", async () => {
    vi.useFakeTimers();
    const { store } = makeStore({ persistence: null });
    service.changesFailures.push(offline());
    await expect(store.load()).rejects.toMatchObject({ code: "NETWORK_ERROR" });
    expect(store.getSnapshot()).toMatchObject({ status: "error", lastErrorCode: "NETWORK_ERROR" });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a disposed store emits nothing and schedules no retry", async () => {
    vi.useFakeTimers();
    const { store } = await seeded();
    const seen = vi.fn();
    store.subscribe(seen);
    store.dispose();
    service.changesFailures.push(offline());
    await store.pull();
    expect(seen).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("restarting", () => {
  it("shows the stored outbox's edits at once and sends them after the first pull", async () => {
    const first = await seeded();
    await goOffline(first.store);
    first.store.rename(R1, "from last run");
    first.store.remove(F);
    const made = first.store.createRequest(C, { name: "made offline" });
    await first.store.whenPersisted();
    first.store.dispose();

    const order: string[] = [];
    const { changes, batch } = service.api.items;
    service.api.items.changes = async (...args) => (order.push("pull"), changes(...args));
    service.api.items.batch = async (...args) => (order.push("send"), batch(...args));
    const { store } = makeStore();
    const loading = store.load();
    await vi.waitFor(() => expect(store.getSnapshot().loaded).toBe(true));
    expect(store.get(R1)?.payload).toMatchObject({ name: "from last run" });
    expect(store.get(F)).toBeUndefined();
    expect(store.getSnapshot().items.get(R2)?.deleted).toBe(true);
    expect(store.get(made.id)?.collectionId).toBe(C);
    await loading;
    await settled(store);
    expect(order.slice(0, 2)).toEqual(["pull", "send"]);
    expect(service.batches.map(summary)).toEqual([["upsert 0a01 @1", "delete 0f01 @1", `upsert ${made.id.slice(-4)} @0`]]);
    expect(await persistence.outbox.peek(WS)).toEqual([]);
  });

  it("takes the stored outbox in once when a pull comes before the first load is done", async () => {
    const first = await seeded();
    await goOffline(first.store);
    first.store.rename(R1, "once");
    await first.store.whenPersisted();
    first.store.dispose();
    const { store } = makeStore();
    await Promise.all([store.load(), store.pull(), store.retryNow()]);
    await settled(store);
    expect(service.batches.map(summary)).toEqual([["upsert 0a01 @1"]]);
  });

  it("keeps the stored service copy when a stored operation can't be opened", async () => {
    await seeded();
    await persistence.saveItems(WS, [service.items.get(R1)!]);
    const upsert: ItemOp = { op: "upsert", id: R1, type: "request", parentId: C, sortKey: "a1", payload: { v: 1, kv: 1, nonce: "", data: "unreadable" }, baseVersion: 1 };
    await persistence.outbox.add(WS, { ops: [upsert], createdAt: "2026-01-02T00:00:00.000Z" });
    service.changesFailures.push(offline());
    const { store } = makeStore();
    await store.load();
    expect(store.getSnapshot().status).toBe("offline");
    expect(store.get(R1)?.payload).toMatchObject({ name: "R1" });
  });

  it("shows the first stored items while the rest are read, asks the service meanwhile, and takes its answer once all are in", async () => {
    const { store: earlier } = await seeded();
    await persistence.saveItems(WS, [...service.items.values()]);
    await persistence.setLastSeq(WS, earlier.getSnapshot().lastSeq);
    // Changed elsewhere since: the stored copy of R1 is older than the service's.
    service.put(R1, "request", C, { name: "R1 renamed" }, { sortKey: "a1" });
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const slow: Persistence = {
      ...persistence,
      loadItems: async (ws, each) => {
        const [first, ...rest] = await persistence.loadItems(ws);
        each?.(asRow(first!), openAsIs);
        await gate;
        for (const item of rest) each?.(asRow(item), openAsIs);
        return [];
      },
    };
    const pulls = service.pulls.length;
    const { store } = makeStore({ persistence: slow });
    const loading = store.load();
    await vi.waitFor(() => expect(store.getSnapshot().items.size).toBe(1));
    // The changes after the stored cursor are asked for at once, and answered, but the store is
    // loading until its stored copy is in: nothing has been synced yet.
    await vi.waitFor(() => expect(service.pulls.slice(pulls)).toEqual([earlier.getSnapshot().lastSeq]));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.getSnapshot()).toMatchObject({ loaded: false, status: "loading" });
    release();
    await loading;
    expect(store.getSnapshot()).toMatchObject({ loaded: true, status: "idle", lastSeq: service.seq });
    expect(store.tree().map((node) => node.item.id)).toEqual([C2, C]);
    // The stored copy read after the answer did not replace the newer item.
    expect(store.get(R1)?.payload).toMatchObject({ name: "R1 renamed" });
    expect(service.pulls.slice(pulls)).toEqual([earlier.getSnapshot().lastSeq]);
  });

  it("takes nothing from a stored-items read that fails part way", async () => {
    await seeded();
    await persistence.saveItems(WS, [...service.items.values()]);
    const failing: Persistence = {
      ...persistence,
      loadItems: async (ws, each) => {
        const [first] = await persistence.loadItems(ws);
        each?.(asRow(first!), openAsIs);
        throw new Error("disk failure");
      },
    };
    service.changesFailures.push(offline());
    const { store } = makeStore({ persistence: failing });
    await store.load();
    expect(store.getSnapshot().items.size).toBe(0);
    expect(store.tree()).toEqual([]);
  });
});

describe("unreadable items", () => {
  it("stay visible with the reason and can't be edited, moved or duplicated", async () => {
    service.put(C, "collection", null, { name: "C" });
    service.put(R1, "request", C, {}, { payload: { ...sealed({}), data: "unreadable" } });
    const { store } = makeStore();
    await store.load();
    expect(store.get(R1)).toMatchObject({ payload: null, decodeError: "This item can’t be decrypted" });
    store.rename(R1, "x");
    expect(store.move(R1, C)).toBe("invalid_parent");
    expect(store.duplicate(R1)).toBeNull();
    expect(store.pendingBatches).toBe(0);
  });
});

describe("payloads opened on first read", () => {
  it("open each item's own envelope once, in any order, through a copy too, and never for items not read", async () => {
    await seeded();
    service.put(R1, "request", C, {}, { payload: { ...sealed({}), data: "unreadable" } });
    await persistence.saveItems(WS, [...service.items.values()]);
    service.changesFailures.push(offline());
    const decode = vi.fn(plainCodec.decode!);
    const { store } = makeStore({ decode });
    await store.load();
    expect(decode).not.toHaveBeenCalled();

    // Read the other way round from how they were stored; the folder through a spread copy.
    expect(store.get(R2)?.payload).toMatchObject({ name: "R2" });
    const moved = { ...store.get(F)!, sortKey: "b0" };
    expect(moved).toMatchObject({ payload: { name: "F" }, sortKey: "b0" });
    expect(moved.decodeError).toBeUndefined();
    expect(store.get(R1)).toMatchObject({ payload: null, decodeError: "This item can’t be decrypted" });
    expect(store.get(R2)?.payload).toMatchObject({ name: "R2" });
    expect(store.get(F)?.payload).toMatchObject({ name: "F" });
    expect(decode.mock.calls.map(([context]) => context.itemId)).toEqual([R2, F, R1]);
    // An item written before it was read keeps what was written, and the rest stay closed.
    const c2 = store.get(C2)!;
    c2.payload = { name: "written" } as ItemPayload;
    expect(c2).toMatchObject({ payload: { name: "written" } });
    expect(c2.decodeError).toBeUndefined();
    expect(decode).toHaveBeenCalledTimes(3);
  });

  it("hand the opener each envelope exactly as it came, whatever form its Base64 has", async () => {
    // The held form goes back to Base64 with the library's routines, as it does when an item opens.
    await loadCrypto();
    const base64 = (payload: object) => btoa(JSON.stringify(parsePayload("collection", payload)));
    // Canonical Base64 of each length modulo three; one whose last group carries bits decoding drops; one that is no Base64.
    const forms = [base64({ name: "a" }), base64({ name: "ab" }), base64({ name: "abc" }), "QR==", "not base64!"];
    const ids = forms.map((_, i) => `0190a000-0000-7000-8000-00000000b0${String(i).padStart(2, "0")}`);
    forms.forEach((data, i) => service.put(ids[i]!, "collection", null, { name: "x" }, { payload: { ...sealed({}), nonce: "AAAA", data } }));
    await persistence.saveItems(WS, [...service.items.values()]);
    service.changesFailures.push(offline());
    const seen: unknown[] = [];
    const decode: typeof plainCodec.decode = (_context, envelope, type) => {
      seen.push(envelope);
      return parsePayload(type, JSON.parse(atob(envelope.data)));
    };
    const { store } = makeStore({ decode });
    await store.load();
    for (const id of ids) void store.get(id)!.payload;
    expect(seen).toEqual(forms.map((data) => ({ v: 1, kv: 1, nonce: "AAAA", data })));
    expect(ids.slice(0, 3).map((id) => store.get(id)?.payload)).toMatchObject([{ name: "a" }, { name: "ab" }, { name: "abc" }]);
    expect(store.get(ids[4]!)?.decodeError).toBeDefined();
  });
});

describe("snapshots", () => {
  it("are new objects with new item maps on every change and keep their identity otherwise", async () => {
    const { store } = await seeded();
    const before = store.getSnapshot();
    await store.pull();
    expect(store.getSnapshot()).toBe(before);
    store.rename(R1, "changed");
    const after = store.getSnapshot();
    expect(after).not.toBe(before);
    expect(after.items).not.toBe(before.items);
    expect(before.items.get(R1)?.payload).toMatchObject({ name: "R1" });
  });
});

describe("children of a parent", () => {
  /** Every parent's live children as a scan of the whole snapshot finds them, in sibling order. */
  function scanned(store: WorkspaceStore) {
    const byParent = new Map<string | null, string[]>();
    const items = [...store.getSnapshot().items.values()].filter((item) => !item.deleted);
    items.sort((a, b) => (a.sortKey < b.sortKey ? -1 : a.sortKey > b.sortKey ? 1 : a.id < b.id ? -1 : 1));
    for (const item of items) byParent.set(item.parentId, [...(byParent.get(item.parentId) ?? []), item.id]);
    return byParent;
  }

  it("stay right across moves, creations, deletions, reverts and a duplicate", async () => {
    const { store } = await seeded();
    service.batchFailures.push((ops) =>
      ops.map((op) => (op.id === R2 ? { status: "error" as const, id: R2, code: "FORBIDDEN", message: "No" } : service.apply(op))),
    );
    expect(store.move(R1, F)).toBeNull();
    const inner = store.createFolder(F, "Inner")!;
    expect(store.move(R2, C2)).toBeNull();
    store.createRequest(inner.id, { name: "deep" });
    await settled(store);
    store.duplicate(F);
    store.remove(inner.id);
    await settled(store);
    const expected = scanned(store);
    const parents = [null, ...store.getSnapshot().items.keys()];
    for (const parent of parents) expect(store.orderedChildren(parent).map((i) => i.id)).toEqual(expected.get(parent) ?? []);
    // The tree the views show is the one built afresh from the same items.
    const shape = (nodes: readonly TreeNode[]): unknown[] => nodes.map((n) => [n.item.id, shape(n.children)]);
    expect(shape(store.tree())).toEqual(shape(buildTree([...store.getSnapshot().items.values()].filter((i) => i.type !== "environment"))));
    // The refused move went back to the folder; the folder's copy holds copies, not the originals.
    expect(store.get(R2)?.parentId).toBe(F);
    expect(store.children(F).map((i) => i.id).sort()).toEqual([R1, R2]);
    expect(store.createFolder(inner.id)).toBeNull();
  });
});
