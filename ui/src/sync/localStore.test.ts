import { afterEach, beforeAll, describe, expect, it, onTestFinished } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadCrypto } from "../crypto/sodium";
import { parseJsonBytes, toBase64 } from "../crypto/bytes";
import type { ItemOp } from "../shared/api/requests";
import { createDesktopBridge } from "../platform/desktopBridge";
import { createLocalStore, LOAD_PAGE_ROWS, localStoreFactory } from "./localStore";
import { createRowCipher, getLocalDbKey, holdSealed, LOCAL_KEY_MISSING_MESSAGE, localDbKeyName, parseItemRow } from "./localStoreCipher";
import { createMemoryLocalStore } from "./localStoreMemory";
import { closeLocalStore, localDataUnavailable, openLocalStore, persistenceFor, setLocalDataConsole, type LocalDataConsoleEntry } from "./localStoreSession";
import { type HistoryEntry, type LocalStore, type StoredItem } from "./localStoreTypes";
import { memorySecureStore, openTestDatabase, sqlHost, type TestDatabase } from "./localStore.testkit";
import { UNOPENED_ROW } from "./workspaceStore";
import { FakeItemService, OTHER, offline, testStore } from "./workspaceStore.testkit";

const WS = "0190a000-0000-7000-8000-00000000000a";
const OTHER_WS = "0190a000-0000-7000-8000-00000000000b";

function item(id: string, overrides: Partial<StoredItem> = {}): StoredItem {
  return {
    id,
    workspaceId: WS,
    type: "request",
    parentId: "c1",
    collectionId: "c1",
    sortKey: "a0",
    payload: { v: 1, kv: 1, nonce: "n", data: "d" },
    version: 1,
    seq: 1,
    deleted: false,
    updatedAt: "2026-01-01T00:00:00.000Z",
    updatedBy: "u1",
    ...overrides,
  };
}

function entry(id: string, createdAt: string, overrides: Partial<HistoryEntry> = {}): HistoryEntry {
  return {
    id,
    workspaceId: WS,
    requestItemId: null,
    name: `Request ${id}`,
    method: "GET",
    url: "https://example.test/",
    status: 200,
    durationMs: 12,
    sizeBytes: 3,
    error: null,
    request: { method: "GET", url: "https://example.test/", autoHeaderNames: [] },
    response: { status: 200, statusText: "OK", headers: [], sizeBytes: 3, timeMs: 12 },
    responseBodyPreview: "YWJj",
    createdAt,
    ...overrides,
  };
}

const ops = (id: string): ItemOp[] => [{ op: "delete", id, baseVersion: 1 }];
const key = (fill: number) => new Uint8Array(32).fill(fill);
const at = (n: number) => new Date(Date.UTC(2026, 0, 1) + n * 1000).toISOString();

let databases: TestDatabase[] = [];
function database(path?: string): TestDatabase {
  const db = openTestDatabase(path);
  databases.push(db);
  return db;
}
const sqliteStore = (db: TestDatabase, userId = "u1", fill = 1) =>
  createLocalStore(db.connection, createRowCipher(key(fill)), userId);

beforeAll(async () => {
  await loadCrypto();
});

afterEach(() => {
  for (const db of databases) db.close();
  databases = [];
  closeLocalStore();
});

describe.each<[string, () => LocalStore]>([
  ["SQLite", () => sqliteStore(database())],
  ["in-memory", () => createMemoryLocalStore()],
])("the %s store", (_name, makeStore) => {
  it("keeps items per workspace; of two with one id, the later wins", async () => {
    const store = makeStore();
    await store.persistence.saveItems(WS, [item("i1", { sortKey: "a0" }), item("i2"), item("i1", { sortKey: "b0", deleted: true })]);
    await store.persistence.saveItems(OTHER_WS, [item("i3", { workspaceId: OTHER_WS, payload: null })]);
    const items = await store.persistence.loadItems(WS);
    expect(items.map((i) => i.id).sort()).toEqual(["i1", "i2"]);
    expect(items.find((i) => i.id === "i1")).toEqual(item("i1", { sortKey: "b0", deleted: true }));
    expect(await store.persistence.loadItems(OTHER_WS)).toEqual([item("i3", { workspaceId: OTHER_WS, payload: null })]);
  });

  it("keeps the pull position, 0 until set", async () => {
    const store = makeStore();
    expect(await store.persistence.getLastSeq(WS)).toBe(0);
    await store.persistence.setLastSeq(WS, 5);
    await store.persistence.setLastSeq(WS, 9);
    expect(await store.persistence.getLastSeq(WS)).toBe(9);
    expect(await store.persistence.getLastSeq(OTHER_WS)).toBe(0);
  });

  it("queues outbox batches oldest first and records failures", async () => {
    const { outbox } = makeStore().persistence;
    const batch = ops("i1");
    const first = await outbox.add(WS, { ops: batch, createdAt: at(1) });
    batch.length = 0; // the row holds its own copy
    const second = await outbox.add(WS, { ops: ops("i2"), createdAt: at(2) });
    await outbox.add(OTHER_WS, { ops: ops("i3"), createdAt: at(3) });
    expect(first).toEqual({ id: first.id, workspaceId: WS, ops: ops("i1"), createdAt: at(1), attempts: 0, lastError: null });
    expect(second.id).toBeGreaterThan(first.id);
    await outbox.markFailed(first.id, "CONFLICT");
    await outbox.markFailed(first.id, "NETWORK_ERROR");
    expect(await outbox.peek(WS)).toEqual([
      { ...first, attempts: 2, lastError: "NETWORK_ERROR" },
      second,
    ]);
    expect(await outbox.peek(WS, 1)).toEqual([{ ...first, attempts: 2, lastError: "NETWORK_ERROR" }]);
    await outbox.remove(first.id);
    expect(await outbox.peek(WS)).toEqual([second]);
  });

  it("lists history newest first, later writes first among equal times, and keeps the newest 1,000", async () => {
    const store = makeStore();
    await store.history.add(entry("other", at(0), { workspaceId: OTHER_WS }));
    for (let n = 0; n < 1000; n++) await store.history.add(entry(`e${n}`, at(n + 1)));
    await store.history.add(entry("tie", at(1000)));
    const list = await store.history.list(WS);
    expect(list).toHaveLength(1000);
    expect(list.slice(0, 3).map((e) => e.id)).toEqual(["tie", "e999", "e998"]);
    expect(list.at(-1)!.id).toBe("e1");
    expect(list[0]).toEqual(entry("tie", at(1000)));
    expect((await store.history.list(OTHER_WS)).map((e) => e.id)).toEqual(["other"]);
    await store.history.remove("tie");
    expect((await store.history.list(WS))[0]!.id).toBe("e999");
    await store.history.clear(WS);
    expect(await store.history.list(WS)).toEqual([]);
    expect(await store.history.list(OTHER_WS)).toHaveLength(1);
  });

  it("replaces favourites, keeping the first of repeated ids", async () => {
    const store = makeStore();
    await store.favourites.replace(WS, ["x", "y"]);
    await store.favourites.replace(WS, ["b", "a", "b"]);
    await store.favourites.replace(OTHER_WS, ["z"]);
    expect(await store.favourites.list(WS)).toEqual(["b", "a"]);
    await store.favourites.replace(WS, []);
    expect(await store.favourites.list(WS)).toEqual([]);
    expect(await store.favourites.list(OTHER_WS)).toEqual(["z"]);
  });

  it("keeps key-value texts", async () => {
    const store = makeStore();
    expect(await store.kv.get("me")).toBeNull();
    await store.kv.set("me", '{"id":"u1"}');
    await store.kv.set("me", '{"id":"u1","v":2}');
    expect(await store.kv.get("me")).toBe('{"id":"u1","v":2}');
    await store.kv.delete("me");
    expect(await store.kv.get("me")).toBeNull();
  });

  it("forgets a workspace and nothing of another", async () => {
    const store = makeStore();
    for (const ws of [WS, OTHER_WS]) {
      await store.persistence.saveItems(ws, [item(`item-${ws}`, { workspaceId: ws })]);
      await store.persistence.setLastSeq(ws, 4);
      await store.persistence.outbox.add(ws, { ops: ops("i"), createdAt: at(1) });
      await store.history.add(entry(`h-${ws}`, at(1), { workspaceId: ws }));
      await store.favourites.replace(ws, [`f-${ws}`]);
      for (const name of [`globals.${ws}`, `workspaceKeys.${ws}`, `oauth2Tokens.${ws}`, `drafts.${ws}`]) await store.kv.set(name, "v");
    }
    await store.kv.set("keys.me", "material");
    await store.forgetWorkspace(WS);
    expect(await store.persistence.loadItems(WS)).toEqual([]);
    expect(await store.persistence.getLastSeq(WS)).toBe(0);
    expect(await store.persistence.outbox.peek(WS)).toEqual([]);
    expect(await store.history.list(WS)).toEqual([]);
    expect(await store.favourites.list(WS)).toEqual([]);
    expect(await store.kv.get(`globals.${WS}`)).toBeNull();
    expect(await store.kv.get(`workspaceKeys.${WS}`)).toBeNull();
    expect(await store.kv.get(`oauth2Tokens.${WS}`)).toBeNull();
    expect(await store.kv.get(`drafts.${WS}`)).toBeNull();
    expect(await store.kv.get("keys.me")).toBe("material");
    expect(await store.persistence.loadItems(OTHER_WS)).toHaveLength(1);
    expect(await store.persistence.getLastSeq(OTHER_WS)).toBe(4);
    expect(await store.persistence.outbox.peek(OTHER_WS)).toHaveLength(1);
    expect(await store.history.list(OTHER_WS)).toHaveLength(1);
    expect(await store.kv.get(`globals.${OTHER_WS}`)).toBe("v");
  });
});

describe("the SQLite store's statements", () => {
  const inserts = (db: TestDatabase) => db.statements.filter((s) => s.query.startsWith("INSERT OR REPLACE INTO items"));

  it("writes 728 items as statements of 727 and 1 rows", async () => {
    const db = database();
    const items = Array.from({ length: 728 }, (_, n) => item(`i${String(n).padStart(4, "0")}`));
    await sqliteStore(db).persistence.saveItems(WS, items);
    expect(inserts(db).map((s) => s.values.length / 11)).toEqual([727, 1]);
    expect(await sqliteStore(db).persistence.loadItems(WS)).toHaveLength(728);
  });

  it("loads a workspace larger than one read page whole, each item once, in pages", async () => {
    const db = database();
    const store = sqliteStore(db);
    const ids = (prefix: string, count: number) => Array.from({ length: count }, (_, n) => `${prefix}${String(n).padStart(5, "0")}`);
    // Rows of another workspace and a replaced row in between, so pages hold gaps and a moved row id.
    await store.persistence.saveItems(WS, ids("a", LOAD_PAGE_ROWS).map((id) => item(id)));
    await store.persistence.saveItems(OTHER_WS, ids("o", 10).map((id) => item(id, { workspaceId: OTHER_WS })));
    await store.persistence.saveItems(WS, [...ids("b", LOAD_PAGE_ROWS + 1), "a00003"].map((id) => item(id, { version: 2 })));
    db.statements.length = 0;
    const loaded = await store.persistence.loadItems(WS);
    expect(loaded.map((i) => i.id).sort()).toEqual([...ids("a", LOAD_PAGE_ROWS), ...ids("b", LOAD_PAGE_ROWS + 1)].sort());
    expect(loaded.find((i) => i.id === "a00003")?.version).toBe(2);
    expect(db.statements.filter((s) => s.query.includes("FROM items"))).toHaveLength(3);

    // Handed over one by one as each page arrives (the next one already asked for), the result left empty.
    db.statements.length = 0;
    const handed: string[] = [];
    let readsAtFirst = 0;
    const rest = await store.persistence.loadItems(WS, (each) => {
      if (handed.length === 0) readsAtFirst = db.statements.length;
      handed.push(each.id);
    });
    expect(rest).toEqual([]);
    expect(handed.sort()).toEqual(loaded.map((i) => i.id).sort());
    expect(readsAtFirst).toBe(2);
  });

  it("serves a workspace's next load with the first page read ahead, once, unless the items were written meanwhile", async () => {
    const db = database();
    const store = sqliteStore(db);
    await store.persistence.saveItems(WS, [item("i1"), item("i2")]);
    const reads = () => db.statements.filter((s) => s.query.includes("FROM items")).length;
    const ids = async () => (await store.persistence.loadItems(WS)).map((i) => i.id).sort();

    store.readItemsAhead(WS);
    store.readItemsAhead(WS);
    expect(reads()).toBe(1);
    expect(await ids()).toEqual(["i1", "i2"]);
    expect(reads()).toBe(1);
    // Read once: the next load reads afresh.
    expect(await ids()).toEqual(["i1", "i2"]);
    expect(reads()).toBe(2);

    // Written after the page was read ahead: the load reads the rows as they are now.
    store.readItemsAhead(WS);
    await store.persistence.saveItems(WS, [item("i3")]);
    expect(await ids()).toEqual(["i1", "i2", "i3"]);
    store.readItemsAhead(WS);
    await store.forgetWorkspace(WS);
    expect(await ids()).toEqual([]);
  });

  it("closes a statement early when its values would pass 8,388,608 characters", async () => {
    const db = database();
    const big = "x".repeat(3_000_000);
    const items = ["a", "b", "c", "d"].map((id) => item(id, { sortKey: big }));
    await sqliteStore(db).persistence.saveItems(WS, items);
    // Two sort keys and their sealed payloads fit in one statement; a third would not.
    expect(inserts(db).map((s) => s.values.length / 11)).toEqual([2, 2]);
  });

  it("skips a sealed value copied into another row", async () => {
    const db = database();
    const store = sqliteStore(db);
    await store.persistence.saveItems(WS, [item("i1"), item("i2")]);
    await store.kv.set("me", "mine");
    await store.kv.set("workspaces", "[]");
    db.raw.exec("UPDATE items SET payload_json = (SELECT payload_json FROM items WHERE id = 'i1') WHERE id = 'i2'");
    db.raw.exec("UPDATE kv SET value = (SELECT value FROM kv WHERE key = 'u1:me') WHERE key = 'u1:workspaces'");
    expect((await store.persistence.loadItems(WS)).map((i) => i.id)).toEqual(["i1"]);
    expect(await store.kv.get("workspaces")).toBeNull();
    expect(await store.kv.get("me")).toBe("mine");
  });

  it.each([
    ["not JSON", "{"],
    ["a plain envelope", JSON.stringify({ v: 0, data: "e30=" })],
    ["an envelope without kv", JSON.stringify({ v: 1, nonce: "AAAA", data: "AAAA" })],
    ["a JSON number", "1"],
  ])("skips a payload column holding %s", async (_label, text) => {
    const db = database();
    const store = sqliteStore(db);
    await store.persistence.saveItems(WS, [item("i1"), item("i2")]);
    db.raw.prepare("UPDATE items SET payload_json = ? WHERE id = 'i2'").run(text);
    expect((await store.persistence.loadItems(WS)).map((i) => i.id)).toEqual(["i1"]);
  });

  it("gives outbox ids above every id used before, also after the table empties", async () => {
    const db = database();
    const { outbox } = sqliteStore(db).persistence;
    const ids = [];
    for (let n = 0; n < 3; n++) ids.push((await outbox.add(WS, { ops: ops(`i${n}`), createdAt: at(n) })).id);
    for (const id of ids) await outbox.remove(id);
    expect(db.raw.prepare("SELECT COUNT(*) AS n FROM outbox").get()).toEqual({ n: 0 });
    const next = await outbox.add(WS, { ops: ops("later"), createdAt: at(9) });
    expect(ids).toEqual([1, 2, 3]);
    expect(next.id).toBe(4);
    expect((await outbox.peek(WS)).map((row) => row.ops)).toEqual([ops("later")]);
  });

  it("gives outbox ids after those another connection to the same file added meanwhile", async () => {
    const dir = mkdtempSync(join(tmpdir(), "velloran-outbox-"));
    const path = join(dir, "local.db");
    const [mine, theirs] = [sqliteStore(database(path)).persistence.outbox, sqliteStore(database(path), "u2", 2).persistence.outbox];
    const ids: number[] = [];
    onTestFinished(() => rmSync(dir, { recursive: true, force: true }));
    ids.push((await mine.add(WS, { ops: ops("m1"), createdAt: at(1) })).id);
    ids.push((await theirs.add(WS, { ops: ops("t1"), createdAt: at(2) })).id);
    ids.push((await theirs.add(WS, { ops: ops("t2"), createdAt: at(3) })).id);
    await theirs.remove(ids[2]!);
    ids.push((await mine.add(WS, { ops: ops("m2"), createdAt: at(4) })).id);
    expect(ids).toEqual([1, 2, 3, 4]);
    expect((await mine.peek(WS)).map((row) => [row.id, row.ops])).toEqual([
      [1, ops("m1")],
      [4, ops("m2")],
    ]);
    expect((await theirs.peek(WS)).map((row) => row.id)).toEqual([2]);
  });

  it("gives batches added at the same time distinct ids; a failing one fails alone", async () => {
    const db = database();
    const connection = {
      select: db.connection.select,
      execute: (query: string, values: readonly unknown[] = []) =>
        values.includes("broken-ws") ? Promise.reject(new Error("disk I/O error")) : db.connection.execute(query, values),
    };
    const { outbox } = createLocalStore(connection, createRowCipher(key(1)), "u1").persistence;
    const add = (ws: string, n: number) => outbox.add(ws, { ops: ops(`i${n}`), createdAt: at(n) });
    const added = await Promise.allSettled([add(WS, 1), add(WS, 2), add("broken-ws", 3), add(WS, 4), add(WS, 5)]);
    expect(added.map((result) => result.status)).toEqual(["fulfilled", "fulfilled", "rejected", "fulfilled", "fulfilled"]);
    expect((await outbox.peek(WS)).map((row) => [row.id, row.ops])).toEqual([
      [1, ops("i1")],
      [2, ops("i2")],
      [3, ops("i4")],
      [4, ops("i5")],
    ]);
  });

  it("answers the next readable outbox row when the first does not open", async () => {
    const db = database();
    await sqliteStore(db, "u2", 2).persistence.outbox.add(WS, { ops: ops("theirs"), createdAt: at(1) });
    const mine = await sqliteStore(db).persistence.outbox.add(WS, { ops: ops("mine"), createdAt: at(2) });
    expect(await sqliteStore(db).persistence.outbox.peek(WS, 1)).toEqual([mine]);
  });

  it("starts the pull again when the newest item row does not open", async () => {
    const db = database();
    const store = sqliteStore(db);
    await store.persistence.saveItems(WS, [item("i1")]);
    await store.persistence.setLastSeq(WS, 7);
    expect(await store.persistence.getLastSeq(WS)).toBe(7);
    await sqliteStore(db, "u1", 9).persistence.saveItems(WS, [item("i2")]);
    expect(await store.persistence.getLastSeq(WS)).toBe(0);
    await store.persistence.saveItems(WS, [item("i3")]);
    expect(await store.persistence.getLastSeq(WS)).toBe(7);
  });

  it("keeps each user's history, favourites and values apart", async () => {
    const db = database();
    const mine = sqliteStore(db);
    const theirs = sqliteStore(db, "u2", 2);
    await theirs.history.add(entry("theirs", at(0)));
    for (let n = 0; n <= 1000; n++) await mine.history.add(entry(`e${n}`, at(n + 1)));
    await theirs.favourites.replace(WS, ["t"]);
    await mine.favourites.replace(WS, ["m"]);
    await theirs.kv.set("me", "u2");
    expect(await mine.history.list(WS)).toHaveLength(1000);
    expect((await mine.history.list(WS)).at(-1)!.id).toBe("e1");
    expect((await theirs.history.list(WS)).map((e) => e.id)).toEqual(["theirs"]);
    expect(await theirs.favourites.list(WS)).toEqual(["t"]);
    expect(await mine.kv.get("me")).toBeNull();
    // Even a row under this user's name that another key sealed is skipped.
    db.raw.exec("UPDATE kv SET key = 'u1:me' WHERE key = 'u2:me'");
    expect(await mine.kv.get("me")).toBeNull();
  });

  it("moves a cached favourite to the workspace it is now listed in", async () => {
    const db = database();
    const store = sqliteStore(db);
    await store.favourites.replace(WS, ["a", "b"]);
    await store.favourites.replace(OTHER_WS, ["b"]);
    expect(await store.favourites.list(WS)).toEqual(["a"]);
    expect(await store.favourites.list(OTHER_WS)).toEqual(["b"]);
  });

  it("skips a history row whose response or preview does not open", async () => {
    const db = database();
    const store = sqliteStore(db);
    await store.history.add(entry("ok", at(1), { response: null, responseBodyPreview: null }));
    await store.history.add(entry("meta", at(2)));
    await store.history.add(entry("preview", at(3)));
    db.raw.exec("UPDATE history SET response_meta_json = (SELECT request_json FROM history WHERE id = 'ok') WHERE id = 'meta'");
    db.raw.exec("UPDATE history SET response_body_preview = response_meta_json WHERE id = 'preview'");
    expect(await store.history.list(WS)).toEqual([entry("ok", at(1), { response: null, responseBodyPreview: null })]);
  });

  it("forgetting a workspace leaves another user's unsent changes and items", async () => {
    const db = database();
    const mine = sqliteStore(db);
    const theirs = sqliteStore(db, "u2", 2);
    await theirs.persistence.saveItems(WS, [item("theirs")]);
    const pending = await theirs.persistence.outbox.add(WS, { ops: ops("theirs"), createdAt: at(1) });
    await mine.persistence.saveItems(WS, [item("mine")]);
    await mine.persistence.outbox.add(WS, { ops: ops("mine"), createdAt: at(2) });
    await mine.forgetWorkspace(WS);
    expect(await theirs.persistence.outbox.peek(WS)).toEqual([pending]);
    expect((await theirs.persistence.loadItems(WS)).map((i) => i.id)).toEqual(["theirs"]);
    expect(db.raw.prepare("SELECT id FROM items").all()).toEqual([{ id: "theirs" }]);
    expect(db.raw.prepare("SELECT COUNT(*) AS n FROM outbox").get()).toEqual({ n: 1 });
  });

  it("keeps its rows in a database file opened again", async () => {
    const dir = mkdtempSync(join(tmpdir(), "velloran-store-"));
    try {
      const path = join(dir, "velloran.db");
      const first = openTestDatabase(path);
      await sqliteStore(first).persistence.saveItems(WS, [item("i1")]);
      first.close();
      const again = database(path);
      expect((await sqliteStore(again).persistence.loadItems(WS)).map((i) => i.id)).toEqual(["i1"]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("the row cipher", () => {
  it("refuses a key that is not 32 bytes", () => {
    expect(() => createRowCipher(new Uint8Array(31))).toThrow("The local DB key must be 32 bytes");
  });

  it("opens only for the same table and row", () => {
    const cipher = createRowCipher(key(1));
    const text = cipher.encrypt("kv", "u1:me", "value");
    expect(JSON.parse(text)).toMatchObject({ v: 1, kv: 1 });
    expect(cipher.decrypt("kv", "u1:me", text)).toBe("value");
    expect(cipher.decrypt("kv", "u2:me", text)).toBeUndefined();
    expect(cipher.decrypt("history", "u1:me", text)).toBeUndefined();
    expect(createRowCipher(key(2)).decrypt("kv", "u1:me", text)).toBeUndefined();
  });
  it.each<[string, (envelope: Record<string, unknown>) => string, unknown]>([
    ["as written", (e) => JSON.stringify(e), "value"],
    ["spaced and reordered", (e) => JSON.stringify({ data: e.data, nonce: e.nonce, kv: e.kv, v: e.v }, null, 1), "value"],
    ["with a key version that is not JSON", (e) => JSON.stringify(e).replace('"kv":1', '"kv":01'), undefined],
    ["with a nonce that is not canonical Base64", (e) => JSON.stringify({ ...e, nonce: `${String(e.nonce).slice(0, -1)}=` }), undefined],
    ["with trailing text", (e) => `${JSON.stringify(e)}x`, undefined],
    ["with a ciphertext cut short", (e) => JSON.stringify({ ...e, data: String(e.data).slice(4) }), undefined],
  ])("reads an envelope text %s, and the same held as bytes", (_case, rewrite, expected) => {
    const cipher = createRowCipher(key(1));
    const envelope = JSON.parse(cipher.encrypt("kv", "u1:me", "value")) as Record<string, unknown>;
    const text = rewrite(envelope);
    expect(cipher.decrypt("kv", "u1:me", text)).toBe(expected);
    const held = holdSealed(text);
    expect(cipher.decrypt("kv", "u1:me", held)).toBe(expected);
    expect(cipher.decrypt("kv", "u2:me", held)).toBeUndefined();
  });

  it("holds only the written form as bytes: the nonce and ciphertext", () => {
    const text = createRowCipher(key(1)).encrypt("kv", "u1:me", "value");
    const { nonce, data } = JSON.parse(text) as { nonce: string; data: string };
    expect(holdSealed(text)).toEqual(new Uint8Array([...Buffer.from(nonce, "base64"), ...Buffer.from(data, "base64")]));
    const spaced = JSON.stringify(JSON.parse(text), null, 1);
    expect(holdSealed(spaced)).toBe(spaced);
  });
});

describe("the opened part of an items row", () => {
  const UPDATED_BY = "0190a000-0000-7000-8000-0000000000e2";
  const written = JSON.stringify({ payload: { v: 1, kv: 12, nonce: "bm9uY2U=", data: "ZGF0YQ==" }, updatedBy: UPDATED_BY });
  const utf8 = (text: string) => new TextEncoder().encode(text);
  /** What the plain reader makes of the bytes: the value, or "refused". */
  const plain = (bytes: Uint8Array) => {
    try {
      return parseJsonBytes(bytes);
    } catch {
      return "refused";
    }
  };

  it.each<[string, Uint8Array]>([
    ["as written", utf8(written)],
    ["with a payload of null", utf8(JSON.stringify({ payload: null, updatedBy: UPDATED_BY }))],
    ["with its keys in another order", utf8(JSON.stringify({ updatedBy: UPDATED_BY, payload: { v: 1, kv: 1, nonce: "a", data: "b" } }))],
    ["with another envelope version", utf8(written.replace('"v":1', '"v":2'))],
    ["with a key version of 0", utf8(written.replace('"kv":12', '"kv":0'))],
    ["with a key version with a leading zero", utf8(written.replace('"kv":12', '"kv":012'))],
    ["with a key version of 16 digits", utf8(written.replace('"kv":12', '"kv":1234567890123456'))],
    ["with a key version that is a fraction", utf8(written.replace('"kv":12', '"kv":1.5'))],
    ["with an escape in the author", utf8(written.replace('"updatedBy":"0', '"updatedBy":"\\u0030'))],
    ["with an escape in the data", utf8(written.replace('"data":"Z', '"data":"\\u005a'))],
    ["with letters outside ASCII in the author", utf8(written.replace(UPDATED_BY, "Zoë Łukasz"))],
    ["with a raw control character in the author", utf8(written.replace(UPDATED_BY, "a\tb"))],
    ["with an empty author", utf8(written.replace(UPDATED_BY, ""))],
    ["with one more key", utf8(written.replace("}}", ',"x":1}}'))],
    ["with a key inside the payload", utf8(written.replace('"},"updatedBy"', '","x":"y"},"updatedBy"'))],
    ["with trailing space", utf8(`${written} `)],
    ["cut short", utf8(written.slice(0, -2))],
    ["with a byte-order mark", new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(written)])],
    ["with invalid UTF-8 in the author", utf8(written.replace(UPDATED_BY, "ab")).map((b) => (b === 0x61 ? 0xff : b))],
  ])("reads a plaintext %s exactly as plain JSON parsing does", (_case, bytes) => {
    const expected = plain(bytes);
    if (expected === "refused") expect(() => parseItemRow(bytes)).toThrow();
    else expect(JSON.stringify(parseItemRow(bytes))).toBe(JSON.stringify(expected));
  });

  it("opens an items row sealed by the cipher, and not under another row's label", () => {
    const cipher = createRowCipher(key(1));
    const sealed = { payload: { v: 1, kv: 3, nonce: "bm9uY2U=", data: "ZGF0YQ==" }, updatedBy: UPDATED_BY };
    const text = cipher.encrypt("items", "i1", sealed);
    expect(cipher.decrypt("items", "i1", text)).toEqual(sealed);
    expect(cipher.decrypt("items", "i2", text)).toBeUndefined();
    expect(cipher.decrypt("items", "i1", cipher.encrypt("items", "i1", { payload: null, updatedBy: UPDATED_BY }))).toEqual({ payload: null, updatedBy: UPDATED_BY });
  });
});

describe("the local database key", () => {
  const noRows = async () => false;

  it("is made and stored when absent, then read back", async () => {
    const secure = memorySecureStore();
    const made = await getLocalDbKey(secure.store, "u1", noRows);
    expect(made).toHaveLength(32);
    expect(secure.values.get(localDbKeyName("u1"))).toBe(toBase64(made));
    expect(await getLocalDbKey(secure.store, "u1", noRows)).toEqual(made);
  });

  it.each(["not base64!", Buffer.alloc(16).toString("base64")])("replaces a stored key %j while the user has no rows", async (stored) => {
    const secure = memorySecureStore({ [localDbKeyName("u1")]: stored });
    const replaced = await getLocalDbKey(secure.store, "u1", noRows);
    expect(replaced).toHaveLength(32);
    expect(secure.values.get(localDbKeyName("u1"))).toBe(toBase64(replaced));
  });

  it.each([null, "not base64!", Buffer.alloc(16).toString("base64")])("keeps a stored key %j and makes none while the user has rows", async (stored) => {
    const secure = memorySecureStore(stored === null ? {} : { [localDbKeyName("u1")]: stored });
    const before = new Map(secure.values);
    await expect(getLocalDbKey(secure.store, "u1", async () => true)).rejects.toThrow(LOCAL_KEY_MISSING_MESSAGE);
    expect(secure.values).toEqual(before);
  });

  it.each(["get", "set"] as const)("fails when the credential store's %s fails, and keeps what is stored", async (failing) => {
    const secure = memorySecureStore(failing === "set" ? {} : { [localDbKeyName("u1")]: toBase64(key(1)) });
    const before = new Map(secure.values);
    secure.failing[failing] = true;
    await expect(getLocalDbKey(secure.store, "u1", noRows)).rejects.toThrow("The credential store is locked");
    expect(secure.values).toEqual(before);
  });
});

describe("opening the store for a session", () => {
  function session(options: { loadError?: string; keyFails?: boolean } = {}) {
    const db = database();
    const secure = memorySecureStore();
    const bridge = createDesktopBridge({ transport: sqlHost(db, secure.store, options), localStores: localStoreFactory });
    const lines: LocalDataConsoleEntry[] = [];
    setLocalDataConsole((line) => lines.push(line));
    return { db, secure, bridge, lines };
  }

  it("opens the user's store through the bridge, once per user", async () => {
    const { db, secure, bridge, lines } = session();
    const store = await openLocalStore(bridge, "u1");
    expect(await openLocalStore(bridge, "u1")).toBe(store);
    await store.kv.set("me", "u1");
    expect(db.raw.prepare("SELECT key FROM kv").all()).toEqual([{ key: "u1:me" }]);
    expect(secure.values.has(localDbKeyName("u1"))).toBe(true);
    const other = await openLocalStore(bridge, "u2");
    expect(other).not.toBe(store);
    expect(await other.kv.get("me")).toBeNull();
    expect(lines).toEqual([]);
  });

  it.each<[string, { loadError?: string; keyFails?: boolean; storeFails?: boolean }, string]>([
    ["the database does not load", { loadError: "unable to open database file" }, "unable to open database file"],
    ["the key cannot be read", { keyFails: true }, "The credential store is locked"],
    ["a new key cannot be stored", { storeFails: true }, "The credential store is locked"],
  ])("falls back to memory for the session when %s, saying so once", async (_case, options, message) => {
    const { secure, bridge, lines } = session(options);
    secure.failing.get = options.keyFails === true;
    secure.failing.set = options.storeFails === true;
    const store = await openLocalStore(bridge, "u1");
    await store.history.add(entry("h1", at(1)));
    await store.favourites.replace(WS, ["f"]);
    await store.kv.set("me", "u1");
    secure.failing.get = false;
    secure.failing.set = false;
    const again = await openLocalStore(bridge, "u1");
    expect(again).toBe(store);
    expect((await again.history.list(WS)).map((e) => e.id)).toEqual(["h1"]);
    expect(await again.favourites.list(WS)).toEqual(["f"]);
    expect(await again.kv.get("me")).toBe("u1");
    expect(lines).toEqual([
      {
        kind: "error",
        source: "Local data",
        text: `Local database unavailable (${message}); offline data is off for this session.`,
      },
    ]);
    // A key that could not be read is not replaced; one that could not be stored is not used; none
    // is made while the database cannot say whether rows sealed with another are there.
    expect(secure.values.size).toBe(0);
  });

  it("keeps the line until there is a console, and says until sign-out that nothing is kept on this device", async () => {
    const { bridge } = session({ loadError: "disk I/O error" });
    setLocalDataConsole(null);
    expect(localDataUnavailable.get()).toBeNull();
    const changes: (string | null)[] = [];
    const stop = localDataUnavailable.subscribe(() => changes.push(localDataUnavailable.get()));
    await openLocalStore(bridge, "u1");
    expect(localDataUnavailable.get()).toBe("disk I/O error");
    const lines: LocalDataConsoleEntry[] = [];
    setLocalDataConsole((line) => lines.push(line));
    setLocalDataConsole((line) => lines.push(line));
    expect(lines.map((line) => line.text)).toEqual(["Local database unavailable (disk I/O error); offline data is off for this session."]);
    closeLocalStore();
    expect(localDataUnavailable.get()).toBeNull();
    expect(changes).toEqual(["disk I/O error", null]);
    stop();
  });

  it("forwards the sync engine's calls to the user's store", async () => {
    const { bridge } = session();
    const persistence = persistenceFor(bridge, "u1");
    await persistence.saveItems(WS, [item("i1")]);
    await persistence.setLastSeq(WS, 3);
    const row = await persistence.outbox.add(WS, { ops: ops("i1"), createdAt: at(1) });
    await persistence.outbox.markFailed(row.id, "CONFLICT");
    expect(await persistence.outbox.peek(WS)).toEqual([{ ...row, attempts: 1, lastError: "CONFLICT" }]);
    await persistence.outbox.remove(row.id);
    const store = await openLocalStore(bridge, "u1");
    expect((await store.persistence.loadItems(WS)).map((i) => i.id)).toEqual(["i1"]);
    expect(await store.persistence.getLastSeq(WS)).toBe(3);
  });

  it("keeps the user's rows when their key is gone from the credential store, saying so, and opens them once it is back", async () => {
    const db = database();
    const secure = memorySecureStore();
    const lines: LocalDataConsoleEntry[] = [];
    setLocalDataConsole((line) => lines.push(line));
    const open = async () => {
      closeLocalStore();
      return openLocalStore(createDesktopBridge({ transport: sqlHost(db, secure.store), localStores: localStoreFactory }), "u1");
    };
    const first = await open();
    await first.kv.set("me", "u1");
    await first.history.add(entry("h1", at(1)));
    const stored = secure.values.get(localDbKeyName("u1"))!;

    // Another keyring became the default: the key reads as missing.
    secure.values.delete(localDbKeyName("u1"));
    const meanwhile = await open();
    expect(await meanwhile.kv.get("me")).toBeNull();
    expect(secure.values.has(localDbKeyName("u1"))).toBe(false);
    expect(lines).toEqual([{ kind: "error", source: "Local data", text: `Local database unavailable (${LOCAL_KEY_MISSING_MESSAGE}); offline data is off for this session.` }]);
    expect(db.raw.prepare("SELECT count(*) AS n FROM kv").get()).toEqual({ n: 1 });

    secure.values.set(localDbKeyName("u1"), stored);
    const back = await open();
    expect(await back.kv.get("me")).toBe("u1");
    expect((await back.history.list(WS)).map((e) => e.id)).toEqual(["h1"]);
  });
});

describe("a workspace store restarting over the stored rows", () => {
  const C = "0190a000-0000-7000-8000-000000000c01";
  const R1 = "0190a000-0000-7000-8000-000000000a01";
  const R2 = "0190a000-0000-7000-8000-000000000a02";

  it("opens a stored row when its item is first read; a row that does not open shows as unreadable until the service changes it", async () => {
    const service = new FakeItemService();
    service.put(C, "collection", null, { name: "Shop" });
    service.put(R1, "request", C, { name: "List orders" }, { sortKey: "a0" });
    service.put(R2, "request", C, { name: "Create order" }, { sortKey: "a1" });
    const db = database();
    const first = testStore(service, { persistence: sqliteStore(db).persistence });
    await first.load();
    await first.whenPersisted();
    // R1's row now holds R2's sealed part, which does not open under R1's label.
    db.raw.exec(`UPDATE items SET payload_json = (SELECT payload_json FROM items WHERE id = '${R2}') WHERE id = '${R1}'`);

    const cipher = createRowCipher(key(1));
    const opened: string[] = [];
    const counting: typeof cipher = {
      ...cipher,
      decrypt: (table, rowKey, text) => {
        if (table === "items") opened.push(rowKey);
        return cipher.decrypt(table, rowKey, text);
      },
    };
    service.changesFailures.push(offline());
    const store = testStore(service, { persistence: createLocalStore(db.connection, counting, "u1").persistence });
    await store.load();
    expect(store.getSnapshot()).toMatchObject({ loaded: true, status: "offline" });
    // The tree stands on the plain columns: no row was opened for it.
    expect(store.tree().map((node) => [node.item.id, node.children.map((child) => child.item.id)])).toEqual([[C, [R1, R2]]]);
    expect(opened.filter((id) => id !== R2)).toEqual([]);

    // Each row opens once, whichever of its sealed fields is read first.
    const before = opened.length;
    expect(store.get(C)?.payload).toMatchObject({ name: "Shop" });
    expect(store.get(C)?.updatedBy).toBe(OTHER);
    expect(store.get(R2)?.updatedBy).toBe(OTHER);
    expect(store.get(R2)?.payload).toMatchObject({ name: "Create order" });
    expect(opened.slice(before)).toEqual([C, R2]);
    expect(store.get(R1)).toMatchObject({ payload: null, decodeError: UNOPENED_ROW, updatedBy: "" });

    service.put(R1, "request", C, { name: "List all orders" }, { sortKey: "a0" });
    await store.pull();
    expect(store.get(R1)).toMatchObject({ payload: { name: "List all orders" }, updatedBy: OTHER });
    expect(store.get(R1)?.decodeError).toBeUndefined();
  });
});
