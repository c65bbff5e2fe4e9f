import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { loadCrypto } from "../crypto/sodium";
import { createLocalStore } from "./localStore";
import { openTestDatabase } from "./localStore.testkit";
import { createRowCipher, type RowCipher } from "./localStoreCipher";
import { serveSealing, workerSealer, type SealRequest, type SealWorkerLike } from "./rowSealer";

const key = new Uint8Array(32).fill(7);
const cipher = createRowCipher(key);
const ports: MessagePort[] = [];

beforeAll(async () => {
  await loadCrypto();
});

afterEach(() => {
  for (const port of ports.splice(0)) port.close();
});

type TestWorker = SealWorkerLike & { posted: SealRequest[]; crash(): void };

/** A worker on a real channel, served in this thread as the worker script serves it (not at all without `cipherFor`). */
function channelWorker(cipherFor: ((key: Uint8Array) => Promise<RowCipher>) | null = async (k) => createRowCipher(k)): TestWorker {
  const { port1, port2 } = new MessageChannel();
  ports.push(port1, port2);
  if (cipherFor) serveSealing(port2 as unknown as Parameters<typeof serveSealing>[0], cipherFor);
  const worker: TestWorker = {
    posted: [],
    onerror: null,
    get onmessage() {
      return port1.onmessage as SealWorkerLike["onmessage"];
    },
    set onmessage(handler) {
      port1.onmessage = handler as (event: MessageEvent) => unknown;
    },
    postMessage(message) {
      worker.posted.push(message);
      port1.postMessage(message);
    },
    terminate: () => port1.close(),
    crash: () => worker.onerror?.({ preventDefault: () => undefined, message: "crashed" } as ErrorEvent),
  };
  return worker;
}

const opened = (table: "items" | "outbox", rows: readonly (readonly [string, unknown])[], sealed: string[]) =>
  sealed.map((text, i) => cipher.decrypt(table, rows[i]![0], text));

describe("sealing rows in a worker", () => {
  it("seals each row under its own label and in order, for the page's cipher to open", async () => {
    const worker = channelWorker();
    const seal = workerSealer(key, cipher, () => worker);
    const rows = [
      ["a", { payload: { v: 1, kv: 1, nonce: "n", data: "d" }, updatedBy: "u1" }],
      ["b", { payload: null, updatedBy: "u2" }],
    ] as const;
    const sealed = await seal("items", rows);
    expect(opened("items", rows, sealed)).toEqual(rows.map(([, value]) => value));
    expect(cipher.decrypt("items", "b", sealed[0])).toBeUndefined();
    expect(worker.posted[0]).toEqual({ key });
  });

  it.each<[string, () => TestWorker, (worker: TestWorker) => void]>([
    ["stops", () => channelWorker(null), (worker) => setTimeout(() => worker.crash(), 10)],
    ["cannot load the library", () => channelWorker(() => Promise.reject(new Error("no WebAssembly"))), () => undefined],
    [
      "cannot be started",
      () => {
        throw new Error("no workers here");
      },
      () => undefined,
    ],
  ])("seals in the page when the worker %s, and starts no other", async (_case, start, act) => {
    let starts = 0;
    let worker: TestWorker | null = null;
    const seal = workerSealer(key, cipher, () => {
      starts++;
      worker = start();
      return worker;
    });
    const first = [["1", [{ op: "delete", id: "x", baseVersion: 1 }]]] as const;
    const sealing = seal("outbox", first);
    if (worker) act(worker);
    expect(opened("outbox", first, await sealing)).toEqual([first[0][1]]);
    const second = [["2", { later: true }]] as const;
    expect(opened("outbox", second, await seal("outbox", second))).toEqual([{ later: true }]);
    expect(starts).toBe(1);
  });

  it("writes rows a local store reads back", async () => {
    const db = openTestDatabase();
    try {
      const { persistence } = createLocalStore(db.connection, cipher, "u1", workerSealer(key, cipher, () => channelWorker()));
      const item = { id: "i1", workspaceId: "w", type: "request" as const, parentId: null, collectionId: null, sortKey: "a0", payload: { v: 1, kv: 1, nonce: "n", data: "d" }, version: 1, seq: 1, deleted: false, updatedAt: "t", updatedBy: "u1" };
      await persistence.saveItems("w", [item]);
      const row = await persistence.outbox.add("w", { ops: [{ op: "delete", id: "i1", baseVersion: 1 }], createdAt: "t" });
      expect(await persistence.loadItems("w")).toEqual([item]);
      expect(await persistence.outbox.peek("w")).toEqual([row]);
    } finally {
      db.close();
    }
  });
});
