// The collections tree with a large workspace, in the program's web view after a restart: 20,000
// items (50 collections, 500 folders, 10,000 requests and 9,450 examples) read from the local
// store. Measures the time to the first tree rows from the workspace store's load (the keys are
// unlocked; the goal's start) and from the tree being mounted, the time until every stored item is
// loaded, and the frame times while every
// collection and folder is expanded one after another and the tree is scrolled from top to end.
// Goals: first rows under 1 s; every frame under 16 ms. Needs `make build`, the e2e packages
// (`npm ci` in tests/e2e) and the service's (`npm ci` in service). From the repository root:
//   node bench/startup/tree.mjs <build dir> [rounds]

import { randomBytes } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { makeHome } from "../../tests/e2e/support/app.mjs";
import { startService } from "../../tests/e2e/support/service.mjs";
import { launchWithService } from "../../tests/e2e/support/ui.mjs";
import { userWithItems } from "./bigWorkspace.mjs";

const buildDir = process.argv[2] ?? "build";
process.env.VELLORAN_BUILD_DIR ??= buildDir;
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
 * In the page: frame intervals (requestAnimationFrame to the next) while each collapsed
 * collection or folder in view is expanded, one a frame, scrolling on when none is left in view;
 * then while the whole tree scrolls from the top to the end, one screen's third a frame.
 */
const FRAMES = `
  const done = arguments[arguments.length - 1];
  const tree = document.querySelector('[data-testid="collections-tree"]');
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  async function record(step) {
    const times = [];
    let last = await frame();
    for (;;) {
      const more = step();
      const now = await frame();
      times.push(now - last);
      last = now;
      if (!more) return times;
    }
  }
  const collapsed = () => [...tree.querySelectorAll('[data-testid^="tree-toggle-"][aria-label="Expand"]')].find((b) => {
    const row = b.closest('[role="treeitem"]');
    return /^tree-(collection|folder)-/.test(row.dataset.testid) && row.getBoundingClientRect().bottom <= tree.getBoundingClientRect().bottom;
  });
  (async () => {
    tree.scrollTop = 0;
    await frame();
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
    const scrolling = await record(() => {
      tree.scrollTop += Math.round(tree.clientHeight / 3);
      return tree.scrollTop + tree.clientHeight < tree.scrollHeight - 1;
    });
    done({ expanded, rows: tree.querySelectorAll('[role="treeitem"]').length, height: tree.scrollHeight, expanding, scrolling });
  })().catch((e) => done({ failed: String(e && e.stack || e) }));`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
function frameLine(label, times) {
  const over = times.filter((t) => t > 16.7).length;
  return `${label.padEnd(22)} ${times.length} frames: median ${median(times).toFixed(1)} ms, p95 ${quantile(times, 0.95).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms, ${over} over 16.7 ms`;
}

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
      console.log(`run ${i + 1}: first rows ${(shown.rows - shown.load).toFixed(0)} ms after the store's load, every item loaded after ${(shown.loaded - shown.load).toFixed(0)} ms`);
      if (i === rounds - 1 && countFrames) {
        // The frames are counted once the store has nothing more to pull.
        const settled = await app.driver.executeAsyncScript(WHEN_ROWS, true);
        if (settled.failed) throw new Error(settled.failed);
        await ui.resize(1280, 800);
        // Some 1,500 frames: on a loaded machine they take minutes.
        await app.driver.manage().setTimeouts({ script: 1_200_000 });
        frames = await app.driver.executeAsyncScript(FRAMES);
        if (frames.failed) throw new Error(frames.failed);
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
    console.log(`at 1280 x 800: ${frames.expanded} collections and folders expanded, ${frames.height} px of rows`);
    console.log(frameLine("expanding one a frame", frames.expanding));
    console.log(frameLine("scrolling to the end", frames.scrolling));
  }
} finally {
  await service.stop();
  home.remove();
}
