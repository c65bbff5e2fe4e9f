// Import speed and memory of a large Postman collection: 10,000 requests in 500 folders
// (20 requests each, every tenth with a saved response). Goal: under 1 s per import.
//
// Run from ui/:  npx vitest bench --run --dir ../bench/ui
import { afterAll, bench, describe } from "vitest";
import { importPostmanCollection } from "../../ui/src/transfer/postmanCollection";
import { FOLDERS, generatedCollection, PER_FOLDER } from "./collectionFixture";

const text = generatedCollection();
const rssBefore = process.memoryUsage().rss;
let peakHeapDelta = 0;
let items = 0;

describe(`Postman import, ${FOLDERS * PER_FOLDER} requests in ${FOLDERS} folders (${(text.length / 1e6).toFixed(1)} MB)`, () => {
  bench(
    "importPostmanCollection",
    () => {
      const heapBefore = process.memoryUsage().heapUsed;
      const result = importPostmanCollection(text);
      peakHeapDelta = Math.max(peakHeapDelta, process.memoryUsage().heapUsed - heapBefore);
      items = result.items.length;
    },
    { iterations: 5, warmupIterations: 1, time: 0 },
  );
});

afterAll(() => {
  const mb = (n: number) => `${(n / 1024 / 1024).toFixed(0)} MiB`;
  console.log(
    `items ${items}; heap growth during one import up to ${mb(peakHeapDelta)}; ` +
      `RSS ${mb(process.memoryUsage().rss)} (was ${mb(rssBefore)} before importing)`,
  );
});
