// Import speed and memory of a large published OpenAPI document (a payments API: 235 paths,
// 385 operations, 3.6 MB of JSON), from its text, and of the same document written as YAML.
// Goal: under 1 s per import.
//
// Run from ui/:  npx vitest bench --run --dir ../bench/ui openApiImport
// The document is read from the shared corpus (set VELLORAN_CORPUS to its folder).
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, bench, describe } from "vitest";
import { stringify } from "yaml";
import { importOpenApi } from "../../ui/src/transfer/openApi";

const candidates = [process.env.VELLORAN_CORPUS, resolve(__dirname, "../../../../shared/corpus"), "/work/shared/corpus"];
const file = candidates
  .map((dir) => dir && join(dir, "openapi/large/stripe-spec3-2021-10.json"))
  .find((path): path is string => !!path && existsSync(path));
if (!file) console.warn("OpenAPI corpus not found (set VELLORAN_CORPUS); the OpenAPI import benchmark is skipped.");

const json = file ? readFileSync(file, "utf8") : "";
const yaml = file ? stringify(JSON.parse(json), { aliasDuplicateObjects: false }) : "";
const rssBefore = process.memoryUsage().rss;
const peakHeapDelta = { json: 0, yaml: 0 };
let items = 0;

function importMeasured(form: "json" | "yaml", text: string): void {
  const heapBefore = process.memoryUsage().heapUsed;
  const result = importOpenApi(text);
  peakHeapDelta[form] = Math.max(peakHeapDelta[form], process.memoryUsage().heapUsed - heapBefore);
  items = result.items.length;
}

describe.skipIf(!file)(
  `OpenAPI import, large payments API document (${(json.length / 1e6).toFixed(1)} MB of JSON, ${(yaml.length / 1e6).toFixed(1)} MB as YAML)`,
  () => {
    bench("importOpenApi, JSON", () => importMeasured("json", json), { iterations: 5, warmupIterations: 1, time: 0 });
    bench("importOpenApi, YAML", () => importMeasured("yaml", yaml), { iterations: 5, warmupIterations: 1, time: 0 });
  },
);

afterAll(() => {
  if (!file) return;
  const mb = (n: number) => `${(n / 1024 / 1024).toFixed(0)} MiB`;
  console.log(
    `items ${items}; heap growth during one import up to ${mb(peakHeapDelta.json)} (JSON), ${mb(peakHeapDelta.yaml)} (YAML); ` +
      `RSS ${mb(process.memoryUsage().rss)} (was ${mb(rssBefore)} before importing)`,
  );
});
