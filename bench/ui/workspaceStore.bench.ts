// A workspace of 20,000 items (20 collections, 1,000 folders, 18,980 requests of about 1 KB of
// JSON each): time and memory to hydrate it from the local store (SQLite file, rows sealed under
// the local key, payloads sealed under the workspace key) until the tree is built, and to pull it
// from the development service onto an empty device (40 pages, stored as they come).
// Goal: hydrate under 1 s.
//
// Run: bench/ui/run.sh "" workspaceStore   (make bench runs every bench/ui benchmark)
// Schemas run without generated code, as in the page (its policy forbids it).
import "../../ui/src/shared/zodConfig";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, bench, describe } from "vitest";
import type { ApiClient } from "../../ui/src/shared/api/client";
import { newId } from "../../ui/src/shared/variables/ids";
import { createLocalStore } from "../../ui/src/sync/localStore";
import { createRowCipher } from "../../ui/src/sync/localStoreCipher";
import { openTestDatabase } from "../../ui/src/sync/localStore.testkit";
import { RestartableService, sharedWorkspace, signedInUser } from "../../ui/src/sync/syncService.testkit";
import { WorkspaceStore } from "../../ui/src/sync/workspaceStore";
import { loadCrypto } from "../../ui/src/crypto/sodium";
import { COLLECTIONS, ITEMS, keyRingFor, localKey, upToDate, USER, workspaceOps, workspaceRecords } from "./workspaceFixture";

await loadCrypto();
const dir = mkdtempSync(join(tmpdir(), "velloran-sync-bench-"));

let databases = 0;
function localStore() {
  const db = openTestDatabase(join(dir, `local-${++databases}.db`));
  return { db, persistence: createLocalStore(db.connection, createRowCipher(localKey()), USER).persistence };
}
/** The test database keeps every statement it ran; forgotten so it doesn't count as the store's memory. */
const forgetStatements = (db: { statements: unknown[] }) => (db.statements.length = 0);

// ---- hydrating: the items as the service once sent them, kept in the local store ----

const HYDRATE_WS = newId();
const stored = localStore();
{
  const records = workspaceRecords(HYDRATE_WS);
  await stored.persistence.saveItems(HYDRATE_WS, records);
  await stored.persistence.setLastSeq(HYDRATE_WS, ITEMS);
  forgetStatements(stored.db);
}
// ---- pulling: the same workspace on the development service ----

let service: RestartableService;
let pullApi: ApiClient;
let pullWs = "";

beforeAll(async () => {
  service = new RestartableService(join(dir, "service.db"));
  await service.start();
  const owner = await signedInUser(service, "bench");
  pullApi = owner.api;
  pullWs = await sharedWorkspace(service, owner);
  const ops = workspaceOps(pullWs, keyRingFor(pullWs));
  for (let i = 0; i < ops.length; i += 100) await pullApi.items.batch(pullWs, ops.slice(i, i + 100));
}, 600_000);

const mib = (bytes: number) => bytes / 1024 / 1024;
const gc = (globalThis as { gc?: () => void }).gc;

/** Loads a store until its tree is built (and `after` is done); gives the store, still loaded. */
async function loadToTree(make: () => WorkspaceStore, after?: (store: WorkspaceStore) => Promise<void>): Promise<WorkspaceStore> {
  const store = make();
  await store.load();
  const tree = store.tree();
  await after?.(store);
  if (tree.length !== COLLECTIONS) throw new Error(`expected ${COLLECTIONS} collections, got ${tree.length}`);
  return store;
}

const hydrate = () =>
  loadToTree(
    () => new WorkspaceStore({ workspaceId: HYDRATE_WS, userId: USER, api: upToDate, keyRing: keyRingFor(HYDRATE_WS), persistence: stored.persistence }),
    async () => {
      forgetStatements(stored.db);
    },
  );

const pull = () => {
  const local = localStore();
  return loadToTree(
    () => new WorkspaceStore({ workspaceId: pullWs, userId: USER, api: pullApi, keyRing: keyRingFor(pullWs), persistence: local.persistence }),
    async (store) => {
      await store.whenPersisted();
      forgetStatements(local.db);
    },
  );
};

/** The heap a loaded store holds, measured outside the timed runs (after a collection when possible). */
async function heldHeap(name: string, run: () => Promise<WorkspaceStore>) {
  gc?.();
  const before = process.memoryUsage().heapUsed;
  const store = await run();
  gc?.();
  const held = mib(process.memoryUsage().heapUsed - before);
  console.log(`${name}: ${store.getSnapshot().items.size} items; heap held by the loaded store ${held.toFixed(0)} MiB${gc ? "" : " (without --expose-gc: rough)"}`);
  store.dispose();
}

describe(`workspace of ${ITEMS} items`, () => {
  bench("hydrate from the local store to a built tree", async () => (await hydrate()).dispose(), {
    iterations: 10,
    warmupIterations: 1,
    time: 0,
  });

  bench(
    "  of which: reading the local store (rows opened, payloads still sealed)",
    async () => {
      await stored.persistence.loadItems(HYDRATE_WS);
      forgetStatements(stored.db);
    },
    { iterations: 5, warmupIterations: 1, time: 0 },
  );

  bench("pull onto an empty device (40 pages, stored) to a built tree", async () => (await pull()).dispose(), {
    iterations: 3,
    warmupIterations: 0,
    time: 0,
  });
});

afterAll(async () => {
  await heldHeap("hydrate", hydrate);
  await heldHeap("pull", pull);
  console.log(`RSS ${mib(process.memoryUsage().rss).toFixed(0)} MiB`);
  await service?.stop();
  stored.db.close();
  rmSync(dir, { recursive: true, force: true });
});
