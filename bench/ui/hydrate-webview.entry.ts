// Bundled by hydrate-webview.mjs and run inside the program's page: the workspace is written to
// the real local store (the host's SQLite file, through the page's IPC) and then hydrated from
// it, as the page itself would, with the web view's own engine, decoder and IPC in the way.
import "../../ui/src/shared/zodConfig";
import { loadCrypto } from "../../ui/src/crypto/sodium";
import { createDesktopBridge } from "../../ui/src/platform/desktopBridge";
import type { SqlConnection } from "../../ui/src/platform/bridgeTypes";
import { newId } from "../../ui/src/shared/variables/ids";
import { localStoreFactory } from "../../ui/src/sync/localStore";
import { WorkspaceStore } from "../../ui/src/sync/workspaceStore";
import { COLLECTIONS, ITEMS, keyRingFor, localKey, upToDate, USER, workspaceRecords } from "./workspaceFixture";

interface HydrateFigures {
  setupMs: number;
  times: number[];
  items: number;
  /** Of one run: the rows read through IPC alone, then read and opened by the local store. */
  selectMs: number;
  loadItemsMs: number;
}

async function hydrateBench(runs: number): Promise<HydrateFigures> {
  await loadCrypto();
  // The page's own bridge and store, with the benchmark's key; the connection is kept to time the reads alone.
  let connection: SqlConnection | undefined;
  const bridge = createDesktopBridge({
    localStores: {
      readKey: async () => localKey(),
      create: (opened, key, userId) => localStoreFactory.create((connection = opened), key, userId),
    },
  });
  const { persistence } = await bridge.localStore.open(USER);
  const workspaceId = newId();
  const started = performance.now();
  await persistence.saveItems(workspaceId, workspaceRecords(workspaceId));
  await persistence.setLastSeq(workspaceId, ITEMS);
  const setupMs = performance.now() - started;
  const times: number[] = [];
  let items = 0;
  for (let run = 0; run < runs; run++) {
    const begin = performance.now();
    const store = new WorkspaceStore({ workspaceId, userId: USER, api: upToDate, keyRing: keyRingFor(workspaceId), persistence });
    await store.load();
    const tree = store.tree();
    times.push(performance.now() - begin);
    if (tree.length !== COLLECTIONS) throw new Error(`expected ${COLLECTIONS} collections, got ${tree.length}`);
    items = store.getSnapshot().items.size;
    store.dispose();
  }
  let begin = performance.now();
  for (let after = Number.MIN_SAFE_INTEGER; ; ) {
    const rows = await connection!.select<{ row_id: number }>(
      "SELECT rowid AS row_id, id, workspace_id, type, parent_id, collection_id, sort_key, version, seq, payload_json, deleted, updated_at FROM items WHERE rowid > ? AND workspace_id = ? ORDER BY rowid LIMIT 1000",
      [after, workspaceId],
    );
    if (rows.length < 1000) break;
    after = Number(rows.at(-1)!.row_id);
  }
  const selectMs = performance.now() - begin;
  begin = performance.now();
  await persistence.loadItems(workspaceId);
  const loadItemsMs = performance.now() - begin;
  return { setupMs, times, items, selectMs, loadItemsMs };
}

(window as unknown as { __vlHydrateBench: typeof hydrateBench }).__vlHydrateBench = hydrateBench;
