// Start-up of a signed-in user's workbench after a restart: from the program's exec to its
// workbench shown with a workspace of 2,000 items, the items read from the local store, against the
// fair peer started in the same rounds: an empty web view run as the program runs its own (web
// process sandboxed, window hidden until its page asks), up to its finished frame, the same event
// run.mjs divides by. Needs `make build`, the e2e packages (`npm ci`
// in tests/e2e) and the service's (`npm ci` in service). From the repository root:
//   node bench/startup/workbench.mjs <build dir> [rounds]
// With VELLORAN_START_MARKS=1 the program's own start-up marks (host steps and the page's marks, ms
// since exec; see src/shell/start_marks.h) of the median run are printed too.

import { randomBytes } from "node:crypto";
import { resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const buildDir = process.argv[2] ?? "build";
// The support modules read the program's build directory when they load, so it is set before
// they do (the variable, where given, names the program; the argument always names the peers).
process.env.VELLORAN_BUILD_DIR ??= resolve(buildDir);
const { makeHome } = await import("../../tests/e2e/support/app.mjs");
const { buildHelpers, benchHome, emptyWebViewPeers, measureStart } = await import("./measure.mjs");
const { startService } = await import("../../tests/e2e/support/service.mjs");
const { launchWithService } = await import("../../tests/e2e/support/ui.mjs");
const { userWithItems } = await import("./bigWorkspace.mjs");
const rounds = Number(process.argv[3] ?? 5);
const ITEMS = 2000;
const account = { email: `bench-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a bench passphrase" };

/**
 * In the page: its first paint, the tree's first rows, when the workbench had drawn every item of
 * the local store (the page's own marks), when it showed Synced, and its marks.
 */
const WHEN_SHOWN = `
  const done = arguments[arguments.length - 1];
  const started = Date.now();
  (function poll() {
    const [loaded] = performance.getEntriesByName("vl.workbench.loaded");
    const [rows] = performance.getEntriesByName("vl.tree.rows");
    const sync = document.querySelector('[data-testid="statusbar-sync"]');
    if (loaded && sync && sync.dataset.status === "idle") {
      const paint = performance.getEntriesByName("first-contentful-paint")[0];
      const calls = performance.getEntriesByType("resource")
        .filter((e) => e.name.includes("/v1/"))
        .map((e) => ({ call: new URL(e.name).pathname, start: e.startTime, end: e.responseEnd }));
      const marks = performance.getEntriesByType("mark").filter((e) => e.name.startsWith("vl.")).map((e) => ({ name: e.name, at: e.startTime }));
      done({ origin: performance.timeOrigin, loaded: loaded.startTime, rows: rows ? rows.startTime : null, paint: paint ? paint.startTime : null, synced: performance.now(), calls, marks });
    } else if (Date.now() - started > 30000) done(null);
    else setTimeout(poll, 5);
  })();`;

const helpers = buildHelpers(buildDir);
const { fair } = emptyWebViewPeers(helpers);

/** The fair peer's finished frame, ms since its exec; null when its window never settled. */
async function peerFinishedMs() {
  const home = benchHome();
  try {
    return (await measureStart({ helpers, home, ...fair, idleMs: 0 }))?.finishedMs ?? null;
  } finally {
    home.remove();
  }
}

const service = await startService();
const home = makeHome();
try {
  await userWithItems(service, home, account, ITEMS);
  // One start that pulls the items into the local store; the measured ones read them from there.
  let { app } = await launchWithService(home, service.url);
  try {
    if (!(await app.driver.executeAsyncScript(WHEN_SHOWN))) throw new Error("the workbench did not load its items");
    await sleep(2000);
  } finally {
    await app.stop();
  }

  const runs = [];
  const peers = [];
  for (let i = 0; i < rounds; i++) {
    ({ app } = await launchWithService(home, service.url));
    try {
      await app.driver.manage().setTimeouts({ script: 60_000 });
      const shown = await app.driver.executeAsyncScript(WHEN_SHOWN);
      if (!shown) throw new Error("the workbench was not shown");
      const since = (t) => shown.origin + t - app.startedAt;
      runs.push({
        paint: shown.paint === null ? null : since(shown.paint),
        rows: shown.rows === null ? null : since(shown.rows),
        loaded: since(shown.loaded),
        synced: since(shown.synced),
        // The page's own clock, which leaves out the host's and the web process's start (the
        // part that a busy machine stretches most).
        pagePaint: shown.paint,
        pageRows: shown.rows,
        pageLoaded: shown.loaded,
        calls: shown.calls.map((c) => `${c.call} ${since(c.start).toFixed(0)}-${since(c.end).toFixed(0)}`),
        marks: [{ name: "page", at: 0 }, ...shown.marks].map((m) => `${m.name} ${since(m.at).toFixed(0)}`),
        app,
      });
    } finally {
      await app.stop();
    }
    peers.push(await peerFinishedMs());
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const peer = median(peers.filter((p) => p !== null));
  const line = (label, key) => {
    const values = runs.map((r) => r[key]).filter((v) => v !== null);
    if (values.length === 0) return console.log(`${label.padEnd(34)} not reported`);
    const m = median(values);
    console.log(`${label.padEnd(34)} median ${m.toFixed(0)} ms (${(m / peer).toFixed(2)}x the fair peer), runs ${values.map((v) => v.toFixed(0)).join(", ")}`);
  };
  console.log(`workbench after a restart, ${ITEMS} items in the local store, ${runs.length} runs (through WebDriver):`);
  line("first contentful paint", "paint");
  line("first rows of the tree", "rows");
  // Loaded: every item the device holds is in the tree, drawn where shown and usable; the
  // service's pull then brings what changed elsewhere, and the status bar says Synced.
  line("workbench loaded from the device", "loaded");
  line("workbench Synced with the service", "synced");
  console.log(`${"fair peer's finished frame".padEnd(34)} median ${peer.toFixed(0)} ms, runs ${peers.map((p) => p?.toFixed(0)).join(", ")}`);
  for (const [label, key] of [["first contentful paint", "pagePaint"], ["first rows of the tree", "pageRows"], ["workbench loaded from the device", "pageLoaded"]]) {
    const values = runs.map((r) => r[key]).filter((v) => v !== null);
    if (values.length > 0) console.log(`${label}, after the page started: median ${median(values).toFixed(0)} ms, runs ${values.map((v) => v.toFixed(0)).join(", ")}`);
  }
  // Where the time went in the run closest to the median: the service calls, ms since exec.
  const typical = [...runs].sort((a, b) => a.loaded - b.loaded)[Math.floor(runs.length / 2)];
  console.log(`service calls of the median run (ms since exec): ${typical.calls.join("; ")}`);
  console.log(`page marks of the median run (ms since exec): ${typical.marks.join("; ")}`);
  // The program writes its marks to the driver's output; the page's are reported 1.5 s after the window shows.
  const hostMarks = [...typical.app.driverLog().matchAll(/^start-mark (.+) (-?[\d.]+)$/gm)]
    .map(([, name, ms]) => [name, Number(ms)])
    .sort((a, b) => a[1] - b[1]);
  if (hostMarks.length > 0) console.log(`program marks of the median run (ms since exec): ${hostMarks.map(([n, ms]) => `${n} ${ms.toFixed(0)}`).join("; ")}`);
} finally {
  await service.stop();
  home.remove();
}
