// The interface's local store over the real host: its own code (bundled from ui/src for Node)
// runs every statement through the page's IPC, on the host's SQL service and the real keyring.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { launchApp, invokeInPage, repoRoot } from "./support/app.mjs";

const DB = "sqlite:velloran.db";
const USER = "0190a000-0000-7000-8000-0000000000e2";
const WS = "0190a000-0000-7000-8000-00000000000a";

let app;
let lib;
let buildDir;

/** The store's modules from ui/src, bundled with the interface's own bundler. */
async function loadStoreModules() {
  buildDir = mkdtempSync(join(tmpdir(), "velloran-localstore-"));
  const src = join(repoRoot, "ui", "src");
  const entry = join(buildDir, "entry.ts");
  writeFileSync(
    entry,
    [
      `export { createLocalStore } from ${JSON.stringify(join(src, "sync", "localStore.ts"))};`,
      `export { createRowCipher, getLocalDbKey } from ${JSON.stringify(join(src, "sync", "localStoreCipher.ts"))};`,
      `export { loadCrypto } from ${JSON.stringify(join(src, "crypto", "sodium.ts"))};`,
    ].join("\n"),
  );
  const { build } = await import(pathToFileURL(join(repoRoot, "ui", "node_modules", "rolldown", "dist", "index.mjs")).href);
  const file = join(buildDir, "store.mjs");
  await build({ input: entry, platform: "node", logLevel: "warn", output: { file, format: "esm", inlineDynamicImports: true } });
  const modules = await import(pathToFileURL(file).href);
  await modules.loadCrypto();
  return modules;
}

async function call(command, args) {
  const answer = await invokeInPage(app.driver, command, args);
  if (!answer.ok) throw new Error(answer.text);
  return answer.text ? JSON.parse(answer.text) : null;
}

const connection = {
  select: (query, values = []) => call("sql.select", { db: DB, query, values: [...values] }),
  execute: (query, values = []) => call("sql.execute", { db: DB, query, values: [...values] }),
};

const secureStore = {
  get: (key) => call("secure_store_get", { key }),
  set: async (key, value) => void (await call("secure_store_set", { key, value })),
  delete: async (key) => void (await call("secure_store_delete", { key })),
};

const item = (id, extra = {}) => ({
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
  updatedBy: USER,
  ...extra,
});

const entry = (id, createdAt) => ({
  id,
  workspaceId: WS,
  requestItemId: null,
  name: `Request ${id}`,
  method: "GET",
  url: "https://example.test/",
  status: 200,
  durationMs: 5,
  sizeBytes: 2,
  error: null,
  request: { method: "GET", url: "https://example.test/" },
  response: { status: 200, statusText: "OK", headers: [], sizeBytes: 2, timeMs: 5 },
  responseBodyPreview: "b2s=",
  createdAt,
});

before(async () => {
  lib = await loadStoreModules();
  app = await launchApp({ keyring: true });
  await call("sql.load", { db: DB });
});

after(async () => {
  await app?.stop();
  if (buildDir) rmSync(buildDir, { recursive: true, force: true });
});

// The database holds none of the user's rows yet, so a key may be made.
const noRows = async () => false;

test("the local key is made once in the real keyring and read back", async () => {
  const key = await lib.getLocalDbKey(secureStore, USER, noRows);
  assert.equal(key.length, 32);
  assert.deepEqual(await lib.getLocalDbKey(secureStore, USER, noRows), key);
});

test("items, outbox, history, favourites and values round-trip through the host, sealed", async () => {
  const key = await lib.getLocalDbKey(secureStore, USER, noRows);
  const store = lib.createLocalStore(connection, lib.createRowCipher(key), USER);

  // 728 items: one statement of 727 rows (7,997 values) and one of 1.
  const items = Array.from({ length: 728 }, (_, n) => item(`i${String(n).padStart(4, "0")}`, { seq: n }));
  await store.persistence.saveItems(WS, items);
  const loaded = await store.persistence.loadItems(WS);
  assert.equal(loaded.length, 728);
  assert.deepEqual(
    loaded.find((i) => i.id === "i0007"),
    item("i0007", { seq: 7 }),
  );
  await store.persistence.setLastSeq(WS, 727);
  await store.persistence.setLastSeq(WS, 728);
  assert.equal(await store.persistence.getLastSeq(WS), 728);

  const first = await store.persistence.outbox.add(WS, { ops: [{ op: "delete", id: "i1", baseVersion: 1 }], createdAt: "t1" });
  await store.persistence.outbox.remove(first.id);
  const second = await store.persistence.outbox.add(WS, { ops: [{ op: "delete", id: "i2", baseVersion: 1 }], createdAt: "t2" });
  assert.ok(second.id > first.id, "outbox ids are never reused");
  await store.persistence.outbox.markFailed(second.id, "CONFLICT");
  assert.deepEqual(await store.persistence.outbox.peek(WS), [{ ...second, attempts: 1, lastError: "CONFLICT" }]);

  await store.history.add(entry("h1", "2026-01-01T00:00:01.000Z"));
  await store.history.add(entry("h2", "2026-01-01T00:00:01.000Z"));
  await store.history.add(entry("h0", "2026-01-01T00:00:00.000Z"));
  assert.deepEqual(
    (await store.history.list(WS)).map((e) => e.id),
    ["h2", "h1", "h0"],
  );

  await store.favourites.replace(WS, ["x"]);
  await store.favourites.replace(WS, ["b", "a", "b"]);
  assert.deepEqual(await store.favourites.list(WS), ["b", "a"]);

  await store.kv.set("me", "plain words");
  assert.equal(await store.kv.get("me"), "plain words");
  const [row] = await connection.select("SELECT value FROM kv WHERE key = ?", [`${USER}:me`]);
  assert.equal(row.value.includes("plain words"), false);
  assert.equal(JSON.parse(row.value).v, 1);

  await store.forgetWorkspace(WS);
  assert.deepEqual(await store.persistence.loadItems(WS), []);
  assert.deepEqual(await store.persistence.outbox.peek(WS), []);
  assert.deepEqual(await store.history.list(WS), []);
  assert.deepEqual(await store.favourites.list(WS), []);
  assert.equal(await store.kv.get("me"), "plain words");
});
