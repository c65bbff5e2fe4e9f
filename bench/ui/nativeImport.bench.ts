// Import speed and memory of a large own-format export: the shared 10,000-request collection
// (500 folders, 1,000 saved responses) exported as our own file, then imported from its text the
// way the import dialog does (parse, check the file, order, check every payload). Goal: under 1 s
// per import. Writing the same items as an own-format file and as a Postman file is measured too.
//
// Run from ui/:  npx vitest bench --run --dir ../bench/ui nativeImport
import { afterAll, bench, describe } from "vitest";
import type { ItemPayload } from "../../ui/src/shared/records/payloadSchemas";
import { parseJsonText } from "../../ui/src/transfer/importBuilder";
import { buildNativeExport, importNativeExport } from "../../ui/src/transfer/nativeExport";
import { importPostmanCollection } from "../../ui/src/transfer/postmanCollection";
import { exportPostmanCollection } from "../../ui/src/transfer/postmanExport";
import { FOLDERS, generatedCollection, PER_FOLDER } from "./collectionFixture";

const items = importPostmanCollection(generatedCollection()).items.map((item) => ({ ...item, payload: item.payload as ItemPayload }));
const writeNative = () => JSON.stringify(buildNativeExport({ scope: "collection", name: "Generated", appVersion: "0.11.4", items }), null, 2);
const text = writeNative();

const gc = (globalThis as { gc?: () => void }).gc;
const rssBefore = process.memoryUsage().rss;
let peakHeapDelta = 0;
let imported = 0;

describe(`Own-format import, ${FOLDERS * PER_FOLDER} requests in ${FOLDERS} folders, ${items.length} items (${(text.length / 1e6).toFixed(1)} MB)`, () => {
  bench(
    "importNativeExport (from the file's text)",
    () => {
      gc?.();
      const heapBefore = process.memoryUsage().heapUsed;
      const result = importNativeExport(parseJsonText(text));
      peakHeapDelta = Math.max(peakHeapDelta, process.memoryUsage().heapUsed - heapBefore);
      imported = result.items.length;
    },
    { iterations: 5, warmupIterations: 1, time: 0 },
  );
});

describe(`Writing the same ${items.length} items`, () => {
  bench("own-format file text", writeNative, { iterations: 5, warmupIterations: 1, time: 0 });
  bench("Postman collection file text", () => JSON.stringify(exportPostmanCollection(items, items[0]!.id), null, 2), {
    iterations: 5,
    warmupIterations: 1,
    time: 0,
  });
});

afterAll(() => {
  const mb = (n: number) => `${(n / 1024 / 1024).toFixed(0)} MiB`;
  console.log(
    `own-format import: items ${imported}; heap growth during one import up to ${mb(peakHeapDelta)}; ` +
      `RSS ${mb(process.memoryUsage().rss)} (was ${mb(rssBefore)} before importing)`,
  );
});
