// The collections tree with a large workspace, in the program's web view after a restart: 20,000
// items (50 collections, 500 folders, 10,000 requests and 9,450 examples) read from the local
// store. Measures the time to the first tree rows from the workspace store's load (the keys are
// unlocked; the goal's start) and from the tree being mounted, the time until every stored item is
// loaded, and the frames while every collection and folder is expanded one after another and the
// tree is scrolled from top to end, beside the same scroll in a plain box of 20,000 rows (the web
// view's own share). Goals: first rows under 1 s; every frame under 16 ms, that is none dropped.
// TREE_BENCH_LOG=<file> writes every frame's figures there as JSON; TREE_BENCH_CSS=<rules> adds
// the rules to the page while the frames are measured (to profile: hide the rows, say). Needs `make build`, the e2e packages
// (`npm ci` in tests/e2e) and the service's (`npm ci` in service). From the repository root:
//   node bench/startup/tree.mjs <build dir> [rounds]

import { randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import os from "node:os";
import { resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const buildDir = process.argv[2] ?? "build";
// The support modules read the program's build directory when they load, so it is set before
// they do (the variable, where given, names the program; the argument always names the peers).
process.env.VELLORAN_BUILD_DIR ??= resolve(buildDir);
const { makeHome } = await import("../../tests/e2e/support/app.mjs");
const { startService } = await import("../../tests/e2e/support/service.mjs");
const { launchWithService } = await import("../../tests/e2e/support/ui.mjs");
const { userWithItems } = await import("./bigWorkspace.mjs");
const rounds = Number(process.argv[3] ?? 3);
// A smaller workspace of the same shape with TREE_BENCH_SCALE below 1.
const scale = Number(process.env.TREE_BENCH_SCALE ?? 1);
// TREE_BENCH_FRAMES=0 measures the starts only.
const countFrames = process.env.TREE_BENCH_FRAMES !== "0";
const SHAPE = { items: Math.round(20_000 * scale), collections: Math.max(1, Math.round(50 * scale)), foldersEach: 10, requests: Math.round(10_000 * scale) };
const account = { email: `tree-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a bench passphrase" };

/** In the page: the tree's marks, once its rows are there and the store is synced. */
const WHEN_ROWS = `
  const done = arguments[arguments.length - 1];
  const started = Date.now();
  const synced = arguments[0];
  (function poll() {
    const [mounted] = performance.getEntriesByName("vl.tree.mounted");
    const [rows] = performance.getEntriesByName("vl.tree.rows");
    const sync = document.querySelector('[data-testid="statusbar-sync"]')?.dataset.status;
    // Every stored item loaded (the status is idle before the load, too), and synced when asked.
    const loaded = performance.getEntriesByName("vl.workbench.loaded").length > 0;
    const settled = sync === "idle";
    if (mounted && rows && loaded && (settled || !synced)) {
      const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
      done({ load: at("vl.store.load"), mounted: mounted.startTime, rows: rows.startTime, loaded: at("vl.workbench.loaded") });
    }
    else if (Date.now() - started > 240000) done({ failed: "no rows: " + JSON.stringify({ mounted: !!mounted, rows: !!rows, sync }) });
    else setTimeout(poll, 5);
  })();`;

/**
 * In the page: frames while each collapsed collection or folder in view is expanded, one a frame,
 * scrolling on when none is left in view; then while the whole tree scrolls from the top to the
 * end, one screen's third a frame. For each frame: the gap from its requestAnimationFrame to the
 * next (the web view's own frames included: a page doing nothing measures its frame interval),
 * the script run for it (the click or scroll, and the render it causes in the click or in the
 * list's scroll handler, which runs in the next frame before its callbacks), and its work on the main
 * thread (from the script's start until a task queued then runs, after the frame's style, layout
 * and paint). Before them, idle frames give the web view's own interval; after them, the peer:
 * the same scroll in a plain page of 20,000 fixed rows (no script, no virtual list) in the same
 * web view, the program's page hidden.
 */
const FRAMES = `
  const done = arguments[arguments.length - 1];
  const tree = document.querySelector('[data-testid="collections-tree"]');
  const style = document.createElement("style");
  style.textContent = arguments[0];
  document.head.append(style);
  // The list's own scroll handler (which draws the rows scrolled into view) runs between these two.
  let scrolled = 0, scrollStart = 0;
  document.addEventListener("scroll", () => { scrollStart = performance.now(); }, true);
  tree.addEventListener("scroll", () => { scrolled += performance.now() - scrollStart; });
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const afterFrame = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(performance.now());
    channel.port2.postMessage(0);
  });
  async function record(step) {
    const gaps = [], script = [], work = [];
    let last = await frame();
    for (;;) {
      const started = performance.now();
      const more = step();
      const stepped = performance.now() - started;
      const painted = afterFrame().then((at) => work.push(at - started));
      scrolled = 0;
      const now = await frame();
      script.push(stepped + scrolled);
      await painted;
      gaps.push(now - last);
      last = now;
      if (!more) return { gaps, script, work };
    }
  }
  const scroller = (box) => () => {
    box.scrollTop += Math.round(box.clientHeight / 3);
    return box.scrollTop + box.clientHeight < box.scrollHeight - 1;
  };
  const collapsed = () => [...tree.querySelectorAll('[data-testid^="tree-toggle-"][aria-label="Expand"]')].find((b) => {
    const row = b.closest('[role="treeitem"]');
    return /^tree-(collection|folder)-/.test(row.dataset.testid) && row.getBoundingClientRect().bottom <= tree.getBoundingClientRect().bottom;
  });
  (async () => {
    tree.scrollTop = 0;
    await frame();
    let idleFrames = 0;
    const idle = await record(() => ++idleFrames < 120);
    let expanded = 0;
    const expanding = await record(() => {
      const next = collapsed();
      if (next) { next.click(); expanded++; return true; }
      if (tree.scrollTop + tree.clientHeight >= tree.scrollHeight - 1) return false;
      tree.scrollTop += tree.clientHeight;
      return true;
    });
    tree.scrollTop = 0;
    await frame();
    await frame();
    const scrolling = await record(scroller(tree));
    const rows = tree.querySelectorAll('[role="treeitem"]').length, height = tree.scrollHeight;

    // The peer: the app's page hidden, a plain page of rows in its place, scrolled the same way.
    const app = document.getElementById("root");
    app.style.display = "none";
    const plain = document.createElement("div");
    plain.style.cssText = "font: 13px sans-serif";
    for (let i = 0; i < 20000; i++) {
      const row = document.createElement("div");
      row.style.cssText = "height: 28px; line-height: 28px; padding-left: 24px; white-space: nowrap";
      row.textContent = "Request " + i;
      plain.append(row);
    }
    document.body.append(plain);
    const page = document.scrollingElement;
    page.scrollTop = 0;
    await frame();
    await frame();
    const peer = await record(scroller(page));
    plain.remove();
    app.style.display = "";
    done({ expanded, rows, height, idle, expanding, scrolling, peer });
  })().catch((e) => done({ failed: String(e && e.stack || e) }));`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const summary = (xs) => `median ${median(xs).toFixed(1)}, p95 ${quantile(xs, 0.95).toFixed(1)}, max ${Math.max(...xs).toFixed(1)} ms`;
/** A frame dropped: its gap spans more than one and a half frames at 60 Hz. */
function frameLines(label, { gaps, script, work }, interval) {
  const over = gaps.filter((t) => t > 16.7).length;
  const dropped = gaps.filter((t) => t > interval * 1.5).length;
  console.log(`${label.padEnd(24)} ${gaps.length} frames: gaps ${summary(gaps)}; ${over} over 16.7 ms, ${dropped} dropped`);
  console.log(`${"".padEnd(24)} script ${summary(script)}; main-thread work ${summary(work)}`);
}
const machineLoad = () => os.loadavg().map((l) => l.toFixed(2)).join(" ");

const service = await startService();
const home = makeHome();
try {
  const workspaceId = await userWithItems(service, home, account, SHAPE.items, [SHAPE.collections, SHAPE.foldersEach, SHAPE.requests]);
  // One start that pulls the items into the local store; the measured ones read them from there.
  let { app, ui } = await launchWithService(home, service.url);
  try {
    await app.driver.manage().setTimeouts({ script: 300_000 });
    const pulled = Date.now();
    const firstStart = await app.driver.executeAsyncScript(WHEN_ROWS, true);
    if (firstStart.failed) throw new Error(firstStart.failed);
    console.log(`first start: the items pulled from the service and shown in ${((Date.now() - pulled) / 1000).toFixed(1)} s`);
    await sleep(2000);
  } finally {
    await app.stop();
  }

  const runs = [];
  let frames = null;
  for (let i = 0; i < rounds; i++) {
    ({ app, ui } = await launchWithService(home, service.url));
    try {
      await app.driver.manage().setTimeouts({ script: 300_000 });
      const shown = await app.driver.executeAsyncScript(WHEN_ROWS, false);
      if (shown.failed) throw new Error(shown.failed);
      runs.push(shown);
      console.log(`run ${i + 1}: first rows ${(shown.rows - shown.load).toFixed(0)} ms after the store's load, every item loaded after ${(shown.loaded - shown.load).toFixed(0)} ms (load ${machineLoad()})`);
      if (i === rounds - 1 && countFrames) {
        // The frames are counted once the store has nothing more to pull.
        const settled = await app.driver.executeAsyncScript(WHEN_ROWS, true);
        if (settled.failed) throw new Error(settled.failed);
        await ui.resize(1280, 800);
        // Some 1,500 frames: on a loaded machine they take minutes.
        await app.driver.manage().setTimeouts({ script: 1_200_000 });
        const before = machineLoad();
        frames = await app.driver.executeAsyncScript(FRAMES, process.env.TREE_BENCH_CSS ?? "");
        if (frames.failed) throw new Error(frames.failed);
        frames.load = `${before} before, ${machineLoad()} after`;
      }
    } finally {
      await app.stop();
    }
  }
  const line = (label, values) => console.log(`${label.padEnd(34)} median ${median(values).toFixed(0)} ms, runs ${values.map((v) => v.toFixed(0)).join(", ")}`);
  console.log(`collections tree after a restart, ${SHAPE.items} items in the local store, ${runs.length} runs:`);
  // The store's load begins once the workspace's keys are unlocked: the goal's start.
  line("store load to first rows", runs.map((r) => r.rows - r.load));
  line("tree mounted to first rows", runs.map((r) => r.rows - r.mounted));
  line("store load to every item loaded", runs.map((r) => r.loaded - r.load));
  console.log(`page start to first rows          median ${median(runs.map((r) => r.rows)).toFixed(0)} ms, runs ${runs.map((r) => r.rows.toFixed(0)).join(", ")}`);
  if (frames) {
    console.log(`at 1280 x 800: ${frames.expanded} collections and folders expanded, ${frames.height} px of rows (load ${frames.load})`);
    // The idle page's gaps show the web view's own frame clock (they drift from 16.7 ms on a loaded machine).
    const interval = 1000 / 60;
    console.log(`the web view's idle frames: ${summary(frames.idle.gaps)}`);
    frameLines("expanding one a frame", frames.expanding, interval);
    frameLines("scrolling to the end", frames.scrolling, interval);
    frameLines("peer: plain page, 20,000", frames.peer, interval);
    if (process.env.TREE_BENCH_LOG) writeFileSync(process.env.TREE_BENCH_LOG, JSON.stringify(frames));
  }
} finally {
  await service.stop();
  home.remove();
}
