// OpenAPI files read by the import dialog of the real program, as a user chooses them: the large
// payments document of the corpus as JSON and the same document as YAML (its twin, written by the
// yaml package), taken in turns, and a JSON and a YAML document of about 50 MB (the payments
// document's paths repeated under other prefixes). Each is timed in the page from the file
// input's change to its entry shown in the preview, while the page counts the gaps between
// animation frames. Before each file the page's garbage is collected (the program runs with
// VELLORAN_BENCH_GC=1, which gives the page the host command "bench.collect_garbage"), so what one
// import left behind is not collected during the next. Prints the medians, the YAML/JSON ratio and
// the longest frame gap, beside the longest gap of the same page left alone as long as a large
// import takes (on a loaded machine the page's thread waits its turn too), with the machine's load.
// Each gap over 50 ms of a 50 MB import shows how long the page's thread was held within it, and
// after each such import a full collection of the page's garbage is timed the same way.
// Goals: YAML within 3x of JSON; no frame gap over 100 ms while a 50 MB file is imported.
//
// Run from the repository root after `make build`:  node bench/transfer/openapi-webview.mjs [rounds]
// LARGE_ONLY=1 leaves out the payments document's rounds; LARGE_ROUNDS=n imports each 50 MB file n times;
// LARGE_MB=n makes those files about n MB instead.
// The document is read from the shared corpus (VELLORAN_CORPUS, else ../shared/corpus).
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { randomBytes } from "node:crypto";
import { makeHome, repoRoot } from "../../tests/e2e/support/app.mjs";
import { startService } from "../../tests/e2e/support/service.mjs";
import { launchWithService, signUpThroughScreens } from "../../tests/e2e/support/ui.mjs";

const rounds = Number(process.argv[2] ?? 5);
const corpus = [process.env.VELLORAN_CORPUS, resolve(repoRoot, "../shared/corpus"), resolve(repoRoot, "../../shared/corpus")]
  .map((dir) => dir && join(dir, "openapi/large/stripe-spec3-2021-10.json"))
  .find((path) => path && existsSync(path));
if (!corpus) {
  console.log("OpenAPI corpus not found (set VELLORAN_CORPUS); the benchmark is skipped.");
  process.exit(0);
}
const { stringify } = await import(pathToFileURL(join(repoRoot, "ui", "node_modules", "yaml", "dist", "index.js")).href);

const LIMIT = process.env.LARGE_MB ? Number(process.env.LARGE_MB) * 1_048_576 : 52_428_800;
const json = readFileSync(corpus, "utf8");
const doc = JSON.parse(json);
const yamlOf = (value) => stringify(value, { aliasDuplicateObjects: false });

/** The document with its paths repeated under `copies` more prefixes. */
function repeated(copies) {
  const paths = { ...doc.paths };
  for (let copy = 1; copy <= copies; copy++) {
    for (const [path, item] of Object.entries(doc.paths)) paths[`/copy${copy}${path}`] = item;
  }
  return { ...doc, paths };
}
/** The text of the most copies that stays 1 MB under the size limit. */
function largest(write) {
  const [none, one] = [write(repeated(0)).length, write(repeated(1)).length];
  let copies = Math.floor((LIMIT - 1_000_000 - none) / (one - none));
  for (;;) {
    const text = write(repeated(copies));
    if (Buffer.byteLength(text) < LIMIT - 1_000_000) return text;
    copies--;
  }
}

/**
 * The YAML twin of the repeated document, made from the text of the paths written once (the
 * yaml package takes minutes to write 50 MB): each copy is that text with its keys renamed.
 */
function largeYaml() {
  const block = yamlOf({ paths: doc.paths }).replace(/^paths:\n/, "");
  const keys = block.match(/^ {2}\//gm)?.length ?? 0;
  if (keys !== Object.keys(doc.paths).length) throw new Error("the paths' keys are not written as plain texts");
  const rest = yamlOf({ ...doc, paths: {} });
  let copies = 0;
  while (rest.length + (copies + 2) * block.length < LIMIT - 1_000_000) copies++;
  const blocks = [block];
  for (let copy = 1; copy <= copies; copy++) blocks.push(block.replace(/^ {2}\//gm, `  /copy${copy}/`));
  return rest.replace(/^paths: \{\}$/m, () => `paths:\n${blocks.join("").trimEnd()}`);
}

const dir = mkdtempSync(join(tmpdir(), "velloran-openapi-bench-"));
const files = {
  json: join(dir, "payments.json"),
  yaml: join(dir, "payments.yaml"),
  "50 MB JSON": join(dir, "large.json"),
  "50 MB YAML": join(dir, "large.yaml"),
};
writeFileSync(files.json, json);
writeFileSync(files.yaml, yamlOf(doc));
writeFileSync(files["50 MB JSON"], largest((value) => JSON.stringify(value, null, 2)));
writeFileSync(files["50 MB YAML"], largeYaml());
const size = (file) => `${(readFileSync(file).length / 1e6).toFixed(1)} MB`;

// Inherited by the program: admits the collection command.
process.env.VELLORAN_BENCH_GC ??= "1";
const service = await startService();
const home = makeHome();
const { app, ui } = await launchWithService(home, service.url);
const { driver } = ui;
const wait = { timeoutMs: Number(process.env.BENCH_TIMEOUT_MS ?? 180000) };
const loads = [];
try {
  await signUpThroughScreens(ui, service, { email: `bench-${randomBytes(3).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a long enough passphrase" });
  await ui.shows("onboarding-screen", wait);
  await ui.click("onboarding-workspace-submit");
  await ui.shows("collections-empty", wait);

  /** A full collection of the page's garbage, and a second for the engine to settle. */
  async function collect() {
    await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      fetch("ipc://localhost/bench.collect_garbage", { method: "POST", body: "{}" }).then(() => done(), () => done());`);
    await new Promise((done) => setTimeout(done, 1000));
  }
  const closeDialog = async () => {
    await driver.findElement({ xpath: '//*[@data-testid="import-dialog"]//button[normalize-space()="Cancel"]' }).click();
    await driver.wait(async () => (await driver.findElements({ css: '[data-testid="import-dialog"]' })).length === 0, 10000);
  };

  /** The longest gap between frames of the open dialog, left alone for `ms`, and the gaps over 50 ms. */
  async function idleGap(ms) {
    await driver.manage().setTimeouts({ script: Math.ceil(ms) + 30000 });
    await ui.click("collections-import");
    await ui.shows("import-dialog");
    await collect();
    loads.push(loadavg()[0]);
    // The same timer beats as during an import: how long the idle page's thread was held in its longest gap.
    const gap = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const start = performance.now();
      let last = start, gap = 0, held = 0, long = 0, beat = start, stalled = 0, on = true;
      const beats = () => {
        const now = performance.now();
        stalled = Math.max(stalled, now - Math.max(beat, last));
        beat = now;
        if (on) setTimeout(beats, 0);
      };
      setTimeout(beats, 0);
      const frame = () => {
        const now = performance.now();
        const thisHeld = Math.max(stalled, now - Math.max(beat, last));
        stalled = 0;
        if (now - last > gap) [gap, held] = [now - last, thisHeld];
        if (now - last > 50) long++;
        last = now;
        if (now - start < arguments[0]) requestAnimationFrame(frame);
        else { on = false; done({ gap, held, long }); }
      };
      requestAnimationFrame(frame);`, ms);
    await closeDialog();
    return gap;
  }

  /**
   * One file chosen in a freshly opened dialog: ms to its entry, the longest frame gap, its line.
   * With `submit`, Import is clicked once the entry shows, and the frames are counted on until the
   * dialog has closed (every item created) and the sync status is idle again (every batch sent):
   * the longest gap of each of those spans, and every gap over 50 ms with when it ended.
   */
  async function importOnce(path, submit = false) {
    await ui.click("collections-import");
    await ui.shows("import-dialog");
    await collect();
    loads.push(loadavg()[0]);
    // Times are taken in the page: from the input's change to the entry in the preview, with
    // the longest gap between animation frames over that time.
    await driver.executeScript(`
      const submit = arguments[0];
      const input = document.querySelector('[data-testid="import-file-input"]');
      const b = (window.__bench = { gap: 0, spans: { preview: 0, create: 0, sync: 0 }, long: [] });
      input.addEventListener("change", () => {
        b.start = performance.now();
        let last = b.start;
        let span = "preview";
        // A timer beats while the page's thread is free: the longest time between beats in a
        // frame gap is the longest the thread was kept from it (by the page's work, a collection,
        // or the machine), the rest of the gap the time it was free and no frame came.
        let beat = b.start;
        let stalled = 0;
        const beats = () => {
          const now = performance.now();
          stalled = Math.max(stalled, now - Math.max(beat, last));
          beat = now;
          if (!b.done) setTimeout(beats, 0);
        };
        setTimeout(beats, 0);
        const frame = () => {
          const now = performance.now();
          const held = Math.max(stalled, now - Math.max(beat, last));
          stalled = 0;
          const gap = now - last;
          if (span === "preview" && gap > b.gap) {
            b.gap = gap;
            b.gapEnd = now - b.start;
          }
          b.spans[span] = Math.max(b.spans[span], gap);
          if (gap > 50) b.long.push(span + " " + gap.toFixed(0) + " ms (thread held " + held.toFixed(0) + ") ending at " + (now - b.start).toFixed(0));
          last = now;
          if (b.end === undefined && document.querySelector('[data-testid="import-entry-0"]')) b.end = now;
          if (submit && b.end !== undefined && b.clicked === undefined && now - b.end >= 200) {
            span = "create";
            b.clicked = now;
            document.querySelector('[data-testid="import-submit"]').click();
          }
          if (b.clicked !== undefined && b.closed === undefined && !document.querySelector('[data-testid="import-dialog"]')) {
            b.closed = now;
            span = "sync";
          }
          if (b.closed !== undefined && b.synced === undefined && document.querySelector('[data-testid="statusbar-sync"]')?.dataset.status === "idle") b.synced = now;
          const last200 = submit ? b.synced : b.end;
          if (last200 === undefined || now - last200 < 200) requestAnimationFrame(frame);
          else b.done = true;
        };
        requestAnimationFrame(frame);
      }, { capture: true, once: true });
      input.hidden = false;
    `, submit);
    await (await ui.find("import-file-input")).sendKeys(path);
    await driver.wait(async () => (await driver.executeScript(`return window.__bench.end !== undefined;`)), wait.timeoutMs);
    const line = await ui.text("import-entry-type-0");
    if (!submit) await driver.executeScript(`document.querySelector('[data-testid="import-file-input"]').hidden = true;`);
    await driver.wait(async () => (await driver.executeScript(`return window.__bench.done === true;`)), wait.timeoutMs);
    const { start, end, gap, gapEnd, spans, long, clicked, closed, synced } = await driver.executeScript(`return window.__bench;`);
    let toast = "";
    let collection = null;
    if (submit) {
      toast = await driver.executeScript(`return [...document.querySelectorAll('[data-testid="toast"]')].map((t) => t.textContent).join("; ");`);
      // How long a full collection of what the page holds after the import keeps its thread:
      // the engine collects on its own too, in no task of the page's.
      collection = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        let beat = performance.now(), held = 0, on = true;
        const beats = () => { const now = performance.now(); held = Math.max(held, now - beat); beat = now; if (on) setTimeout(beats, 0); };
        setTimeout(beats, 0);
        fetch("ipc://localhost/bench.collect_garbage", { method: "POST", body: "{}" }).then((r) => r.text()).catch(() => "null").then((text) =>
          setTimeout(() => { on = false; let heap = null; try { heap = JSON.parse(text)?.heapSize ?? JSON.parse(JSON.parse(text))?.heapSize ?? null; } catch {} done({ held, heap }); }, 300));`);
    } else await closeDialog();
    return { ms: end - start, gap, gapEnd, line, spans, long, toast, collection, created: closed - clicked, synced: synced - closed };
  }

  const times = { json: [], yaml: [] };
  let gap = 0;
  for (let round = 0; round < (process.env.LARGE_ONLY ? 0 : rounds + 1); round++) {
    for (const form of round % 2 ? ["yaml", "json"] : ["json", "yaml"]) {
      const once = await importOnce(files[form]);
      // The first round warms the page's code up and is not counted.
      if (round > 0) times[form].push(once.ms);
      gap = Math.max(gap, once.gap);
      if (round === 0) console.log(`${form} (${size(files[form])}): ${once.line}`);
    }
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const ms = (x) => `${x.toFixed(0)} ms`;
  const [j, y] = [median(times.json), median(times.yaml)];
  if (!process.env.LARGE_ONLY) console.log(`payments document, file chosen to preview shown (${rounds} rounds): JSON median ${ms(j)} (${times.json.map(ms).join(", ")}); YAML median ${ms(y)} (${times.yaml.map(ms).join(", ")})`);
  if (!process.env.LARGE_ONLY) console.log(`YAML/JSON ratio ${(y / j).toFixed(2)} (goal: within 3x, ${y <= 3 * j ? "met" : "missed"}); longest frame gap ${ms(gap)}`);
  let largeGap = 0;
  let longest = 8000;
  for (const form of [...Array(Number(process.env.LARGE_ROUNDS ?? 1))].flatMap(() => ["50 MB JSON", "50 MB YAML"])) {
    const once = await importOnce(files[form], true);
    largeGap = Math.max(largeGap, once.gap, once.spans.create, once.spans.sync);
    longest = Math.max(longest, once.ms + once.created + once.synced);
    console.log(`${form} (${size(files[form])}): preview in ${ms(once.ms)}, longest frame gap ${ms(once.gap)} (ending ${ms(once.gapEnd)} after the change); ${once.line}`);
    console.log(`  Import: items created in ${ms(once.created)}, longest frame gap ${ms(once.spans.create)}; sent in ${ms(once.synced)} more, longest gap ${ms(once.spans.sync)}; "${once.toast}"`);
    if (once.long.length > 0) console.log(`  gaps over 50 ms: ${once.long.join(", ")}`);
    const heap = once.collection.heap === null ? "" : ` (heap ${(once.collection.heap / 1e6).toFixed(0)} MB after it)`;
    console.log(`  then a full collection of the page's garbage held its thread ${ms(once.collection.held)}${heap}`);
  }
  console.log(`longest frame gap while a 50 MB file is imported ${ms(largeGap)} (goal: at most 100 ms, ${largeGap <= 100 ? "met" : "missed"})`);
  // As long as the longest import took: the longest of more frames is longer, on a loaded machine.
  const idle = await idleGap(longest);
  console.log(`the same dialog left alone for ${(longest / 1000).toFixed(0)} s, its longest frame gap: ${ms(idle.gap)} (thread held ${ms(idle.held)}; ${idle.long} gaps over 50 ms)`);
  console.log(`machine load (1-minute average) during the run: ${Math.min(...loads).toFixed(1)} to ${Math.max(...loads).toFixed(1)} on ${(await import("node:os")).cpus().length} cores`);
} finally {
  await app.stop();
  await service.stop();
  home.remove();
  rmSync(dir, { recursive: true, force: true });
}
