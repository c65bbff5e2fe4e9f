// The page's own steps of importing 10,000 requests (seal-webview.entry.ts), timed inside the real
// program's web view: what an import costs the page for each item, apart from the tree and the
// service. Needs `make build` and the e2e packages. Run from the repository root:
//   VELLORAN_BUILD_DIR=$PWD/build node bench/transfer/seal-webview.mjs
import { runInPage } from "../ui/pageBundle.mjs";

const rounds = await runInPage("bench/transfer/seal-webview.entry.ts", "__vlSealBench");
for (const round of rounds) console.log(Object.entries(round).map(([k, v]) => `${k} ${v}`).join(", "));
