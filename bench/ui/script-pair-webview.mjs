// The same script pair as script-pair.mjs, in the real program's web view: through the page's
// script runner and its worker, message passing included. Needs `make build` and the e2e
// packages (`npm ci` in tests/e2e). Run from the repository root:
//   VELLORAN_BUILD_DIR=$PWD/build node bench/ui/script-pair-webview.mjs [pairs]
import { launchApp, waitFor } from "../../tests/e2e/support/app.mjs";

const pairs = Number(process.argv[2] ?? 100);
const app = await launchApp();
try {
  await waitFor(app.driver, () => app.driver.executeScript(`return typeof window.__vlRunScript === "function";`), {
    what: "the script runner",
  });
  const times = await app.driver.executeAsyncScript(
    `const [pairs, done] = arguments;
     const request = { id: "r", name: "r", method: "GET", url: "https://api.example.com/users/1", headers: [],
       body: { mode: "none", raw: "", urlencoded: [], formdata: [] } };
     const response = { code: 200, status: "OK", headers: [], body: '{"name":"Ada"}', responseTime: 1, responseSize: 14 };
     const variables = { environment: {}, collection: {}, globals: {}, local: {} };
     const pre = { phase: "pre", context: { request, variables },
       code: 'vl.environment.set("token", "abc" + Date.now()); vl.request.headers.upsert({ key: "X-Trace", value: crypto.randomUUID() });' };
     const post = { phase: "post", context: { request, response, variables },
       code: 'vl.test("status", () => vl.expect(vl.response.code).to.equal(200));\\n' +
             'vl.test("body", () => vl.expect(vl.response.json()).to.have.property("name", "Ada"));' };
     (async () => {
       const all = [];
       for (let i = 0; i <= pairs; i++) {
         const started = performance.now();
         await window.__vlRunScript(pre);
         const out = await window.__vlRunScript(post);
         if (out.error || out.tests.some((t) => !t.passed)) throw new Error(JSON.stringify(out));
         all.push(performance.now() - started);
       }
       const preOnly = [];
       for (let i = 0; i < pairs; i++) {
         const started = performance.now();
         await window.__vlRunScript(pre);
         preOnly.push(performance.now() - started);
       }
       return { first: all[0], rest: all.slice(1), preOnly };
     })().then(done, (e) => done({ failed: String(e) }));`,
    pairs,
  );
  if (times.failed) throw new Error(times.failed);
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  // The web view's clock counts whole milliseconds; the mean shows what the median rounds away.
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const m = median(times.rest);
  console.log(`web view, first pair (worker start and engine load included): ${times.first.toFixed(1)} ms`);
  console.log(
    `web view, pre-request script alone (no chai): median ${median(times.preOnly).toFixed(2)} ms, mean ${mean(times.preOnly).toFixed(2)} ms per run`,
  );
  console.log(
    `web view, engine loaded: median ${m.toFixed(2)} ms, mean ${mean(times.rest).toFixed(2)} ms per pair, ${(1000 / m).toFixed(0)} pairs/s (${pairs} pairs)`,
  );
} finally {
  await app.stop();
}
