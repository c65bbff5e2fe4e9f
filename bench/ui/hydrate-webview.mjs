// The hydrate benchmark of workspaceStore.bench.ts inside the real program's web view: the page's
// own code over the host's SQL service and the real SQLite file. Needs `make build` and the e2e
// packages (`npm ci` in tests/e2e). Run from the repository root:
//   VELLORAN_BUILD_DIR=$PWD/build node bench/ui/hydrate-webview.mjs [runs]
import { runInPage } from "./pageBundle.mjs";

const runs = Number(process.argv[2] ?? 10);
const result = await runInPage("bench/ui/hydrate-webview.entry.ts", "__vlHydrateBench", runs);
const sorted = [...result.times].sort((a, b) => a - b);
const mean = result.times.reduce((a, b) => a + b, 0) / result.times.length;
console.log(`web view: ${result.items} items written to the local store in ${(result.setupMs / 1000).toFixed(1)} s`);
console.log(
  `web view, hydrate from the local store to a built tree (${runs} runs): mean ${mean.toFixed(0)} ms, ` +
    `median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms, min ${sorted[0].toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms`,
);
console.log(`of one run: the rows through IPC alone ${result.selectMs.toFixed(0)} ms; read and opened by the local store ${result.loadItemsMs.toFixed(0)} ms`);
console.log(`each run: ${result.times.map((t) => t.toFixed(0)).join(", ")} ms`);
