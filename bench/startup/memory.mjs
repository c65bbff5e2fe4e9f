// Memory of the program's process tree (the resident size of the program and every process below
// it) at the sign-in screen of a new home, and at a signed-in user's workbench after a restart with
// 2,000 and with 20,000 items in the local store. The peer is the sign-in screen of the same run:
// prints what the workbench of 2,000 items adds to it (goal: at most 40 MiB) and their ratio, and
// what each item beyond adds (goal: at most 1.5 KiB).
// Each figure is read twice: idle, 3 s after the workbench is loaded and synced, as a user has it;
// and after the page's garbage is collected and the size has settled, which counts only what the
// page holds. Rounds alternate between the three starts. With MEMORY_BENCH_TYPES=1 the page's
// objects by type that grow most between the two workspaces are printed too. The web process's
// memory is also shown by kind (mapped files, compiled code, the rest), with what of it lies
// outside the page's heap. Needs `make build`,
// the e2e packages (`npm ci` in tests/e2e) and the service's (`npm ci` in service). From the
// repository root:
//   node bench/startup/memory.mjs <build dir> [rounds]

import { randomBytes } from "node:crypto";
import { resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const buildDir = process.argv[2] ?? "build";
// The support modules read the program's build directory when they load, so it is set before they do.
process.env.VELLORAN_BUILD_DIR ??= resolve(buildDir);
process.env.VELLORAN_BENCH_GC ??= "1";
const { makeHome } = await import("../../tests/e2e/support/app.mjs");
const { startService } = await import("../../tests/e2e/support/service.mjs");
const { launchWithService } = await import("../../tests/e2e/support/ui.mjs");
const { collectedGarbage, processTreeKiB, webProcessKinds } = await import("../support/webProcess.mjs");
const { userWithItems } = await import("./bigWorkspace.mjs");
const rounds = Number(process.argv[3] ?? 5);
const SIZES = [2000, 20000];
const IDLE_MS = 3000;

/** In the page: whether the workbench has every stored item and is synced with the service. */
const WHEN_SYNCED = `
  const done = arguments[arguments.length - 1];
  const started = Date.now();
  (function poll() {
    const loaded = performance.getEntriesByName("vl.workbench.loaded").length > 0;
    if (loaded && document.querySelector('[data-testid="statusbar-sync"]')?.dataset.status === "idle") done(true);
    else if (Date.now() - started > 120000) done(false);
    else setTimeout(poll, 20);
  })();`;

/** One start in `home`: the tree's size idle and collected, in KiB, and the page's heap after collection. */
async function measure(home, service, shown) {
  const { app, ui } = await launchWithService(home, service.url);
  try {
    await app.driver.manage().setTimeouts({ script: 180_000 });
    await shown(ui, app);
    await sleep(IDLE_MS);
    const idle = processTreeKiB(home.root);
    const { heap } = await collectedGarbage(app.driver, home.root);
    const collected = processTreeKiB(home.root);
    const kinds = webProcessKinds(home.root);
    const total = (sizes) => Object.values(sizes).reduce((a, b) => a + b, 0);
    return { idle: total(idle), collected: total(collected), byProcess: collected, kinds, heap };
  } finally {
    await app.stop();
  }
}

const signInShown = (ui) => ui.shows("sign-in-screen", { timeoutMs: 60000 });
const workbenchShown = async (_ui, app) => {
  if (!(await app.driver.executeAsyncScript(WHEN_SYNCED))) throw new Error("the workbench did not load and sync its items");
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const service = await startService();
const homes = [];
try {
  const workspaces = [];
  for (const items of SIZES) {
    const home = makeHome();
    homes.push(home);
    const account = { email: `memory-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a bench passphrase" };
    await userWithItems(service, home, account, items);
    // One start that pulls the items into the local store; the measured ones read them from there.
    await measure(home, service, workbenchShown);
    workspaces.push({ items, home, runs: [] });
  }
  const signIn = [];
  for (let i = 0; i < rounds; i++) {
    const home = makeHome();
    try {
      signIn.push(await measure(home, service, signInShown));
    } finally {
      home.remove();
    }
    for (const workspace of workspaces) workspace.runs.push(await measure(workspace.home, service, workbenchShown));
  }

  const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
  const figure = (runs, key) => median(runs.map((r) => r[key]));
  const heapKiB = (runs) => median(runs.map((r) => (r.heap?.heapSize ?? NaN) / 1024));
  const [small, large] = workspaces;
  const perItem = (key) => (figure(large.runs, key) - figure(small.runs, key)) / (large.items - small.items);
  console.log(`memory of the program's process tree (RSS), ${rounds} rounds, medians:`);
  for (const key of ["idle", "collected"]) {
    console.log(
      `${key.padEnd(9)} sign-in ${mib(figure(signIn, key))}; workbench of ${small.items} items ${mib(figure(small.runs, key))}, ` +
        `of ${large.items} items ${mib(figure(large.runs, key))}; runs ${[signIn, small.runs, large.runs].map((runs) => runs.map((r) => (r[key] / 1024).toFixed(0)).join("/")).join(", ")} MiB`,
    );
    console.log(
      `${"".padEnd(9)} added from sign-in to ${small.items} items: +${mib(figure(small.runs, key) - figure(signIn, key))} (goal +40 MiB), ` +
        `${(figure(small.runs, key) / figure(signIn, key)).toFixed(2)}x the sign-in screen's; ` +
        `per item beyond: ${perItem(key).toFixed(2)} KiB (goal 1.5 KiB)`,
    );
  }
  const processes = (runs) =>
    [...new Set(runs.flatMap((r) => Object.keys(r.byProcess)))].map((name) => `${name} ${mib(median(runs.map((r) => r.byProcess[name] ?? 0)))}`).join(", ");
  console.log(`collected, by process: sign-in ${processes(signIn)}; ${small.items} items ${processes(small.runs)}; ${large.items} items ${processes(large.runs)}`);
  // The web process's anonymous memory beyond the page's heap (its capacity, which counts the
  // storage its strings and arrays hold outside the cells) is the document, its styles and
  // layout, the engine's own records of the code it runs, and the allocator's free pages.
  const kindsOf = (runs) => {
    const kind = (name) => median(runs.map((r) => r.kinds?.[name] ?? NaN));
    const outside = median(runs.map((r) => (r.kinds?.anonymous ?? NaN) - (r.heap?.heapCapacity ?? NaN) / 1024));
    return `files ${mib(kind("files"))}, compiled code ${mib(kind("code"))}, anonymous ${mib(kind("anonymous"))} (${mib(outside)} of it outside the page's heap)`;
  };
  console.log(`web process after collection, by kind: sign-in ${kindsOf(signIn)}; ${small.items} items ${kindsOf(small.runs)}; ${large.items} items ${kindsOf(large.runs)}`);
  const heaps = [heapKiB(signIn), heapKiB(small.runs), heapKiB(large.runs)];
  if (heaps.every(Number.isFinite))
    console.log(
      `page heap after collection: sign-in ${mib(heaps[0])}, ${small.items} items ${mib(heaps[1])}, ${large.items} items ${mib(heaps[2])}; ` +
        `per item ${((heaps[2] - heaps[1]) / (large.items - small.items)).toFixed(2)} KiB`,
    );
  if (process.env.MEMORY_BENCH_TYPES === "1") {
    const counts = (runs) => runs.at(-1).heap?.objectTypeCounts ?? {};
    const [a, b] = [counts(small.runs), counts(large.runs)];
    const growth = Object.keys(b)
      .map((type) => [type, ((b[type] ?? 0) - (a[type] ?? 0)) / (large.items - small.items)])
      .sort((x, y) => y[1] - x[1])
      .slice(0, 20);
    console.log(`page objects per item, by type: ${growth.map(([type, n]) => `${type} ${n.toFixed(2)}`).join("; ")}`);
  }
} finally {
  await service.stop();
  for (const home of homes) home.remove();
}
