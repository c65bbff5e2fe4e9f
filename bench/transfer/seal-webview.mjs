// The page's own steps of importing 10,000 requests (seal-webview.entry.ts), timed inside the real
// program's web view: what an import costs the page for each item, apart from the tree and the
// service. Needs `make build` and the e2e packages. Run from the repository root:
//   VELLORAN_BUILD_DIR=$PWD/build node bench/transfer/seal-webview.mjs
import { launchApp, waitFor } from "../../tests/e2e/support/app.mjs";
import { pageBundle } from "../ui/pageBundle.mjs";

const bundle = await pageBundle("bench/transfer/seal-webview.entry.ts");

const app = await launchApp();
try {
  await waitFor(app.driver, () => app.driver.executeScript(`return document.readyState === "complete";`), { what: "the page" });
  await app.driver.executeScript(bundle);
  await app.driver.manage().setTimeouts({ script: 600_000 });
  const result = await app.driver.executeAsyncScript(
    `const done = arguments[0];
     window.__vlSealBench().then(done, (e) => done({ failed: String(e && e.stack || e) }));`,
  );
  if (result.failed) throw new Error(result.failed);
  for (const round of result) console.log(Object.entries(round).map(([k, v]) => `${k} ${v}`).join(", "));
} finally {
  await app.stop();
}
