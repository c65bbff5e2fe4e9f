// Previews in the real program what a hostile server may answer, and prints the peak resident
// size of the web process through each preview beside a stated bound: an SVG image of thirty
// doubling levels of `<use>`, a PNG of 20000 x 20000 pixels and JSON nested two million deep,
// each sent from a loopback server to a new tab and watched for 8 s after it is shown (the
// SVG's text is also shown in Raw). Then another tab opens, and the size after collection shows
// what the previews left held. The peer is the same web process at rest in the workbench before
// the first send. Needs `make build`, the e2e packages and the service's. From the repository root:
//   node bench/preview/run.mjs <build dir>

import { createServer } from "node:http";
import { once } from "node:events";
import { randomBytes } from "node:crypto";
import { resolve } from "node:path";

process.env.VELLORAN_BUILD_DIR = resolve(process.argv[2] ?? "build");
const { makeHome, waitFor } = await import("../../tests/e2e/support/app.mjs");
const { startService } = await import("../../tests/e2e/support/service.mjs");
const { deepJson, doublingSvg, hugePng } = await import("../../tests/e2e/support/hostileBodies.mjs");
const { answerReplaced, launchWithService, shownAnswer, signUpThroughScreens } = await import("../../tests/e2e/support/ui.mjs");
const { collectedGarbage, webProcess } = await import("../support/webProcess.mjs");

process.env.VELLORAN_BENCH_GC ??= "1";
/** The most the web process may reach through any of these previews. */
const BOUND_BYTES = 1024 * 1048576;
const WATCH_MS = 8000;
const SLOW = { timeoutMs: 60000 };
const cases = [
  { name: "SVG, 30 doubling levels of <use>", path: "/svg", type: "image/svg+xml", body: doublingSvg(), shown: "response-preview-refused", raw: true },
  { name: "PNG, 20000 x 20000 pixels", path: "/png", type: "image/png", body: hugePng(), shown: "response-preview-refused" },
  { name: "JSON nested 2,000,000 deep", path: "/deep-json", type: "application/json", body: deepJson(), shown: "response-body" },
];

let home;
const webProcessRss = () => webProcess(home.root)?.rss ?? null;
const mb = (bytes) => `${(bytes / 1048576).toFixed(0)} MB`;

/** The web process's size once the page's garbage is collected and the size has settled. */
async function collected(ui) {
  await collectedGarbage(ui.driver, home.root);
  return webProcessRss();
}

async function main() {
  const service = await startService();
  const server = createServer((req, res) => {
    const found = cases.find((c) => c.path === req.url);
    res.writeHead(found ? 200 : 404, found ? { "content-type": found.type } : {});
    res.end(found?.body ?? "");
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const base = `http://127.0.0.1:${server.address().port}`;
  home = makeHome();
  const { app, ui } = await launchWithService(home, service.url);
  let failed = false;
  try {
    await ui.shows("sign-in-screen", SLOW);
    await ui.click("signin-signup-link");
    await ui.shows("signup-first-name", SLOW);
    await ui.driver.navigate().back();
    await signUpThroughScreens(ui, service, { email: `bench-preview-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a bench passphrase" });
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);
    await ui.resize(1280, 800);
    await ui.driver.manage().setTimeouts({ script: 120000 });
    const rest = await collected(ui);
    console.log(`web process at rest in the workbench (the peer): ${mb(rest)}; bound for any preview: ${mb(BOUND_BYTES)}`);

    for (const c of cases) {
      await ui.click("tabs-new");
      await ui.shows("request-url");
      await ui.replace("request-url", `${base}${c.path}`);
      let peak = webProcessRss();
      const sampler = setInterval(() => (peak = Math.max(peak, webProcessRss() ?? 0)), 25);
      const started = Date.now();
      let shownMs = null;
      let alive = true;
      try {
        const last = await shownAnswer(ui);
        await ui.click("request-send");
        await answerReplaced(ui, last, `the answer from ${c.path}`);
        await ui.shows(c.shown, SLOW);
        shownMs = Date.now() - started;
        if (c.raw) {
          await ui.click("response-mode-raw");
          await waitFor(ui.driver, async () => (await ui.driver.findElements({ css: '[data-testid="response-body"] .cm-line' })).length > 0, { what: "Raw", ...SLOW });
        }
        await new Promise((done) => setTimeout(done, WATCH_MS));
        // The page still draws frames.
        await ui.driver.executeAsyncScript(`const done = arguments[0]; requestAnimationFrame(() => done());`);
      } catch (error) {
        alive = false;
        console.log(`  ${c.name}: ${error.message}`);
      } finally {
        clearInterval(sampler);
      }
      const within = alive && peak <= BOUND_BYTES;
      failed ||= !within;
      console.log(
        `${c.name} (${(c.body.length / 1024).toFixed(1)} KB): ${shownMs === null ? "not shown" : `shown in ${shownMs} ms`}; web process peak ${mb(peak)} ` +
          `(${(peak / rest).toFixed(1)}x the process at rest, ${mb(peak - rest)} more), bound ${mb(BOUND_BYTES)}: ${within ? "within" : "OVER"}`,
      );
      if (!alive) break;
    }
    await ui.click("tabs-new");
    await ui.shows("request-url");
    const after = await collected(ui);
    console.log(`web process after the previews, another tab open, collected: ${mb(after)} (${mb(after - rest)} more than at rest)`);
  } finally {
    await app.stop();
    server.close();
    await service.stop();
    home.remove();
  }
  if (failed) process.exitCode = 1;
}

await main();
