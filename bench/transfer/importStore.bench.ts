// The 10,000-request Postman collection of the import benchmarks written into a workspace through
// its sync engine, in Node: real payload encryption, a local store in an SQLite file with sealed
// rows, and the development service. Times, from the start: every item created (the import has
// answered), and the outbox drained (every batch sent, the store idle). The same path as the
// program's import dialog without the web view; bench/transfer/import.mjs runs the real program.
//
// Run from ui/:  npx vitest bench --run --dir ../bench/transfer
import "../../ui/src/shared/zodConfig";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, bench, describe } from "vitest";
import { loadCrypto } from "../../ui/src/crypto/sodium";
import { createLocalStore } from "../../ui/src/sync/localStore";
import { createRowCipher } from "../../ui/src/sync/localStoreCipher";
import { openTestDatabase } from "../../ui/src/sync/localStore.testkit";
import { RestartableService, sharedWorkspace, signedInUser, type SignedInUser } from "../../ui/src/sync/syncService.testkit";
import { WorkspaceStore } from "../../ui/src/sync/workspaceStore";
import { createImportedItems } from "../../ui/src/transfer/createImportedItems";
import { importPostmanCollection } from "../../ui/src/transfer/postmanCollection";
import { generatedCollection } from "../ui/collectionFixture";
import { keyRingFor, localKey } from "../ui/workspaceFixture";

await loadCrypto();
const dir = mkdtempSync(join(tmpdir(), "velloran-import-bench-"));
const result = importPostmanCollection(generatedCollection());
let service: RestartableService;
let owner: SignedInUser;
let runs = 0;
const figures: { created: number; drained: number; batches: number; pulls: number }[] = [];

beforeAll(async () => {
  service = new RestartableService(join(dir, "service.db"));
  await service.start();
  owner = await signedInUser(service, "import-bench");
}, 60_000);

afterAll(async () => {
  await service.stop();
  const s = (ms: number) => `${(ms / 1000).toFixed(2)} s`;
  for (const f of figures) {
    console.log(`items created ${s(f.created)}; outbox drained ${s(f.drained)}; ${f.batches} batches sent, ${f.pulls} pulls`);
  }
});

describe(`importing ${result.items.length} items through the sync engine`, () => {
  bench(
    "createImportedItems until the outbox is drained",
    async () => {
      const workspaceId = await sharedWorkspace(service, owner);
      const db = openTestDatabase(join(dir, `local-${++runs}.db`));
      const persistence = createLocalStore(db.connection, createRowCipher(localKey()), owner.id).persistence;
      const store = new WorkspaceStore({ workspaceId, userId: owner.id, api: owner.api, keyRing: keyRingFor(workspaceId), persistence });
      await store.load();
      owner.calls.length = 0;
      db.statements.length = 0;
      const start = performance.now();
      await createImportedItems(store, result, { userId: owner.id, workspaceId, openDraft: () => null });
      const created = performance.now() - start;
      // Whatever is still queued goes out; this ends after the last batch and what follows it.
      await store.flush();
      if (store.pendingBatches > 0 || store.getSnapshot().status !== "idle") throw new Error(`not drained: ${store.getSnapshot().status}`);
      const drained = performance.now() - start;
      await store.whenPersisted();
      figures.push({
        created,
        drained,
        batches: owner.calls.filter((c) => c.endsWith("/items/batch")).length,
        pulls: owner.calls.filter((c) => c.endsWith("/items")).length,
      });
      store.dispose();
      db.close();
    },
    { iterations: 1, warmupIterations: 0, time: 0 },
  );
});
