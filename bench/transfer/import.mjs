// Importing the 10,000-request Postman collection of the import benchmarks (bench/ui) through the
// import dialog of the real program, against the development service. Prints, from the click on
// Import: when the collection's row is in the tree, when the dialog closes (every item created
// and every batch sent), and when the sync status is idle with nothing left to send.
// Goals: every item in the tree under 3 s, the outbox drained under 10 s. The web process's CPU
// time is printed too: a busy machine inflates it far less than the wall-clock figures.
//
// Run from the repository root after `make build`:  node bench/transfer/import.mjs
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { randomBytes } from "node:crypto";
import { makeHome, repoRoot, waitFor } from "../../tests/e2e/support/app.mjs";
import { startService } from "../../tests/e2e/support/service.mjs";
import { launchWithService, signUpThroughScreens, testId } from "../../tests/e2e/support/ui.mjs";

/** The shared generator, bundled for node. */
async function collectionText() {
  const { build } = await import(pathToFileURL(join(repoRoot, "ui", "node_modules", "rolldown", "dist", "index.mjs")).href);
  const dir = mkdtempSync(join(tmpdir(), "velloran-bench-"));
  const file = join(dir, "fixture.mjs");
  await build({ input: join(repoRoot, "bench", "ui", "collectionFixture.ts"), platform: "node", logLevel: "warn", output: { file, format: "esm" } });
  const { generatedCollection } = await import(pathToFileURL(file).href);
  const path = join(dir, "large.postman_collection.json");
  writeFileSync(path, generatedCollection());
  return path;
}

/**
 * CPU time (ms) of the program's web process, which figures on a loaded machine do not inflate as
 * they do wall time: its main thread (the page's) and all its threads. The process is the one
 * whose HOME is this run's.
 */
function webProcessCpu(homeRoot) {
  const ticks = (stat) => {
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  };
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      if (!readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${homeRoot}`)) continue;
      const tick = 1000 / 100;
      return { main: ticks(readFileSync(`/proc/${pid}/task/${pid}/stat`, "utf8")) * tick, all: ticks(readFileSync(`/proc/${pid}/stat`, "utf8")) * tick };
    } catch {
      // A process that ended or is not ours to read.
    }
  }
  return null;
}

const path = await collectionText();
const service = await startService();
const home = makeHome();
const { app, ui } = await launchWithService(home, service.url);
const { driver } = ui;
const wait = { timeoutMs: Number(process.env.BENCH_TIMEOUT_MS ?? 180000) };
try {
  // The sign-up screen's code loads on first use.
  await ui.shows("sign-in-screen", wait);
  await ui.click("signin-signup-link");
  await ui.shows("signup-first-name", wait);
  await driver.navigate().back();
  await signUpThroughScreens(ui, service, { email: `bench-${randomBytes(3).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a long enough passphrase" });
  await ui.shows("onboarding-screen", wait);
  await ui.click("onboarding-workspace-submit");
  await ui.shows("collections-empty", wait);
  await ui.click("collections-import");
  await ui.shows("import-dialog");
  const input = `document.querySelector('[data-testid="import-file-input"]')`;
  await driver.executeScript(`${input}.hidden = false;`);
  await (await ui.find("import-file-input")).sendKeys(path);
  await driver.executeScript(`${input}.hidden = true;`);
  await ui.shows("import-entry-0", wait);
  console.log(`preview: ${await ui.text("import-entry-type-0")}`);

  // Times are taken in the page, so polling from here does not add to them. Every fetch the page
  // makes (service calls and host commands) is logged with its start and end, and long tasks are
  // counted where the web view reports them.
  await driver.executeScript(`
    const b = (window.__bench = { calls: [], longTasks: [] });
    const start = performance.now();
    const realFetch = window.fetch;
    window.fetch = (input, init) => {
      const url = String(input instanceof Request ? input.url : input);
      const call = { method: init?.method ?? "GET", url, at: performance.now() - start };
      b.calls.push(call);
      const done = () => (call.end = performance.now() - start);
      const answer = realFetch(input, init);
      answer.then(done, done);
      return answer;
    };
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) b.longTasks.push(e.duration);
      }).observe({ type: "longtask" });
    } catch {}
    let lastFrame = performance.now();
    b.longestFrameGap = 0;
    const seen = () => {
      const now = performance.now();
      if (now - lastFrame > b.longestFrameGap) {
        b.longestFrameGap = now - lastFrame;
        b.longestFrameGapEnd = now - start;
      }
      lastFrame = now;
      if (b.row === undefined && document.querySelector('[data-testid="collections-tree"] [role="treeitem"]')) b.row = now - start;
      if (b.closed === undefined && !document.querySelector('[data-testid="import-dialog"]')) b.closed = now - start;
      if (b.closed !== undefined && b.synced === undefined && document.querySelector('[data-testid="statusbar-sync"]')?.dataset.status === "idle") b.synced = now - start;
      if (b.synced === undefined) requestAnimationFrame(seen);
    };
    document.querySelector('[data-testid="import-submit"]').click();
    requestAnimationFrame(seen);
  `);
  const cpuAtClick = webProcessCpu(home.root);
  let cpuAtClose = null;
  let drained = true;
  await waitFor(
    driver,
    async () => {
      // What the page has not reached comes back as null.
      const { closed, synced } = await driver.executeScript(`return { closed: window.__bench.closed, synced: window.__bench.synced };`);
      if (closed != null) cpuAtClose ??= webProcessCpu(home.root);
      return synced != null;
    },
    { what: "the outbox drained", ...wait },
  ).catch(() => (drained = false));
  const cpuAtEnd = webProcessCpu(home.root);
  const { row, closed, synced, calls, longTasks, longestFrameGap, longestFrameGapEnd } = await driver.executeScript(`return window.__bench;`);
  const s = (ms) => (ms === undefined ? "not reached" : `${(ms / 1000).toFixed(2)} s`);
  console.log(`collection row in the tree ${s(row)}; dialog closed (every item created) ${s(closed)}; sync idle ${s(synced)}`);
  console.log(`goals: items in the tree < 3 s (${closed < 3000 ? "met" : "missed"}), outbox drained < 10 s (${drained && synced < 10000 ? "met" : "missed"})`);
  if (cpuAtClick && cpuAtClose && cpuAtEnd) {
    const cpu = (to) => `page thread ${s(to.main - cpuAtClick.main)}, all threads ${s(to.all - cpuAtClick.all)}`;
    console.log(`web process CPU from the click: to the dialog closing ${cpu(cpuAtClose)}; to sync idle ${cpu(cpuAtEnd)}`);
  }
  console.log(`longest gap between frames ${s(longestFrameGap)} (ending ${s(longestFrameGapEnd)} after the click); long tasks reported: ${longTasks.length ? `${longTasks.length}, longest ${s(Math.max(...longTasks))}` : "none (or not reported)"}`);
  // What the page asked for, grouped by kind: how many, their mean time, and the span they covered.
  const groups = new Map();
  for (const call of calls) {
    const u = new URL(call.url);
    const kind = `${call.method} ${u.protocol === "ipc:" ? `host ${u.pathname.slice(1)}` : u.pathname.replace(/[0-9a-f-]{36}/g, ":id")}`;
    const group = groups.get(kind) ?? { count: 0, busy: 0, first: call.at, last: 0 };
    group.count++;
    group.busy += (call.end ?? call.at) - call.at;
    group.last = Math.max(group.last, call.end ?? call.at);
    groups.set(kind, group);
  }
  for (const [kind, g] of [...groups].sort((a, b) => b[1].count - a[1].count)) {
    console.log(`  ${kind}: ${g.count}, mean ${(g.busy / g.count).toFixed(1)} ms, from ${s(g.first)} to ${s(g.last)}`);
  }
  if ((await driver.findElements(testId("statusbar-retry"))).length > 0) console.log("the status bar offers a retry: a batch failed");
} finally {
  await app.stop();
  await service.stop();
  home.remove();
}
