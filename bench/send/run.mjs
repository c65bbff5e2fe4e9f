// Sending in the real program against a loopback server, beside curl to the same server in the
// same run: Send to response shown for a small JSON body; with a pre-request and a post-response
// script using vl.expect, Send to test results shown; and 5 MB and 50 MB JSON bodies, Send to body
// shown with the longest gap between animation frames and the web process's memory. The small and
// the large bodies are also measured against a plain page in the same web view (the program's page
// hidden) that fetches the same answer from the same server, splits its lines and shows the first
// 60; the ratio to it is printed. The page's policy admits fetches to 127.0.0.1:4000 only, so the
// server listens there when it can (else the plain page is left out). Needs
// `make build`, the e2e packages and the service's. From the repository root:
//   node bench/send/run.mjs <build dir> [rounds]
// SMALL_ONLY=1 leaves out the large bodies, LARGE_ONLY=1 the small ones; LARGE="5 MB" takes one size, LARGE_ROUNDS the sends of each (3, and 2 of 50 MB). PROFILE=1 prints, per case, the median time after the
// click of each `performance.mark` whose name begins "vl-" (put them where you look; the program
// has none; a mark set again counts from its first time), with the bench's own: the host's
// `http_send` asked and answered (its head), the last `http_body` answered, every other host call of the run (asked and answered), the answer put in the
// page ("vl-bench-inserted", before the frame that draws it), and the transfer's own time as
// the response shows it; after the small sends, the page's round trip for a host command that
// is answered at once, and the gap between frames asked for one after another (the workbench left
// alone, and the program's page hidden); the page thread's CPU time through each run and the animation frames of each run.
// STEPS=1 collects after each large send and prints the sizes then (the sends after the first
// show what each response holds beside the cost of the first).
//
// Memory: the web process's resident size before the first send of a body and after its last,
// each read once the page's garbage is collected and the allocator has had time to give pages
// back. The program runs with VELLORAN_BENCH_GC=1, which gives the page the host command
// "bench.collect_garbage" (a full collection in the web process; a build without it only waits);
// the figure right after the last send, before any collection, is printed beside it, and, where
// the build's collection answers the engine's heap figures, the growth of the page's heap between
// the same two collections (a steadier figure than the resident size, which the allocator's
// caches move by megabytes).

import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { createServer } from "node:http";
import { once } from "node:events";
import { randomBytes } from "node:crypto";
import { resolve } from "node:path";

// The support modules read the build directory when they load, so it is set before they do.
process.env.VELLORAN_BUILD_DIR = resolve(process.argv[2] ?? "build");
const { makeHome, windowInfo } = await import("../../tests/e2e/support/app.mjs");
const { startService } = await import("../../tests/e2e/support/service.mjs");
const { launchWithService, runTool, signUpThroughScreens } = await import("../../tests/e2e/support/ui.mjs");
const { collectedGarbage, readProc, webProcess: webProcessOf } = await import("../support/webProcess.mjs");

const rounds = Number(process.argv[3] ?? 15);
// Inherited by the program: admits the collection command.
process.env.VELLORAN_BENCH_GC ??= "1";
const SLOW = { timeoutMs: 60000 };
/** How long the frames of a large body are watched after it is shown. */
const LARGE_SETTLE_MS = 3000;
const account = { email: `bench-send-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a bench passphrase" };

/** A JSON array of objects, one per line, of about `bytes` bytes. */
function jsonOf(bytes) {
  const row = (i) => JSON.stringify({ id: i, name: `row ${i}`, value: "v".repeat(60) });
  const rows = [];
  let size = 2;
  for (let i = 0; size < bytes; i++) {
    const text = row(i);
    rows.push(text);
    size += text.length + 2;
  }
  return `[${rows.join(",\n")}]`;
}
const bodies = { small: JSON.stringify({ id: 1, name: "Ada", ok: true }), "5 MB": jsonOf(5_000_000), "50 MB": jsonOf(50_000_000) };
const paths = { small: "/small", "5 MB": "/5mb", "50 MB": "/50mb" };

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

// Asynchronous: the loopback server answers from this same process.
const run = promisify(execFile);
async function curlMs(url, n) {
  const times = [];
  for (let i = 0; i < n; i++) {
    const { stdout } = await run("curl", ["-s", "-o", "/dev/null", "-w", "%{time_total}", url], { maxBuffer: 1 << 20 });
    times.push(Number(stdout) * 1000);
  }
  return median(times);
}

const webProcess = () => webProcessOf(home.root);
const webProcessRss = () => webProcess()?.rss ?? null;
/** A process's resident size in bytes, read from its status alone. */
const residentBytes = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(readProc(pid, "status"))?.[1] ?? 0) * 1024;

/** The web process's size and, where the build gives them, the page's heap size and its most numerous kinds of object. */
function sizes({ heap }) {
  const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;
  const kinds = Object.entries(heap?.objectTypeCounts ?? {}).sort((a, b) => b[1] - a[1]).slice(0, 6);
  return `web process ${mb(webProcessRss())}` + (heap ? `; heap ${mb(heap.heapSize)}, ${heap.objectCount} objects (${kinds.map(([k, n]) => `${k} ${n}`).join(", ")})` : "");
}

/** The CPU time the web process's main thread (the page's) has used, in milliseconds. */
function pageThreadCpuMs() {
  const pid = webProcess()?.pid;
  // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th, in clock ticks.
  const fields = pid ? readProc(pid, `task/${pid}/stat`).split(") ")[1]?.split(" ") : undefined;
  return fields ? (Number(fields[11]) + Number(fields[12])) * 10 : 0;
}

/**
 * In the page: clicks Send, waits until `selector` is there after the send began, then for the
 * frame that shows it. Answers that time and the longest gap between animation frames meanwhile.
 */
const SEND_AND_WAIT = `
  const [selector, settleMs, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  // The response header stays in the page from one answer to the next: an element counts once the
  // pane it is in shows another answer than before the click (in a build that draws each answer
  // anew, once it is another element).
  const answerOf = (el) => el?.closest('[data-testid="response-pane"]')?.dataset.receivedAt ?? el;
  const old = answerOf(document.querySelector(selector));
  let running = true;
  // The time of each animation frame from the one before the click on.
  const frames = [];
  const frame = (t) => { frames.push(t); if (running) requestAnimationFrame(frame); };
  /** The longest gap between two frames of which the later came before \`until\`. */
  const longestTill = (until) => frames.reduce((worst, t, i) => (i === 0 || t > until ? worst : Math.max(worst, t - frames[i - 1])), 0);
  requestAnimationFrame((t) => { frames.push(t); requestAnimationFrame(frame);
    window.__benchStarted = true;
    performance.clearMarks();
    const started = performance.now();
    const clickedAt = Date.now();
    // Seen as soon as the page puts it in (a timer can wait behind the very frame that paints it).
    let seen = false;
    const fresh = () => { const el = document.querySelector(selector); return el !== null && el.isConnected && answerOf(el) !== old; };
    const observer = new MutationObserver(() => { if (!seen && fresh()) whenSeen(); });
    observer.observe(document.body, { childList: true, subtree: true });
    function whenSeen() {
      // In the page, before the frame that draws it.
      performance.mark("vl-bench-inserted");
      seen = true;
      observer.disconnect();
      requestAnimationFrame(() => {
        const shown = performance.now() - started;
        // The frames are watched on after the body is shown: what is left to do then (the rest of
        // the text going into the view, its parse) holds the main loop as much as what came before.
        setTimeout(() => {
          running = false;
          // A mark set again (by a component drawn twice) counts from its first time.
          const marks = {};
          for (const m of performance.getEntriesByType("mark")) if (m.name.startsWith("vl-")) marks[m.name.slice(m.name.indexOf(":") + 1)] ??= m.startTime - started;
          // What the transfer itself took, as the response's header shows it ("3 ms", "1.02 s").
          const calls = window.__benchIpcCalls ?? [];
          const send = calls.find((c) => c.command === "http_send");
          const parts = calls.filter((c) => c.command === "http_body");
          if (send) Object.assign(marks, { "http_send asked": send.asked - started, "http_send answered": send.answered - started });
          if (parts.length > 0) marks[\`last of \${parts.length} http_body answered\`] = parts.at(-1).answered - started;
          // Every other host call of the run, in the order asked, with when it was asked and answered.
          const others = calls.filter((c) => !c.command.startsWith("http_")).map((c) => \`\${c.command} \${Math.round(c.asked - started)}-\${c.answered === undefined ? "?" : Math.round(c.answered - started)}\`);
          const time = document.querySelector('[data-testid="response-time"]')?.textContent ?? "";
          const transferMs = time.endsWith(" ms") ? Number.parseFloat(time) : time.endsWith(" s") ? Number.parseFloat(time) * 1000 : undefined;
          const end = started + shown;
          done({ shown, longest: longestTill(end + 300), settled: longestTill(end + settleMs), marks, others, transferMs, clickedAt, frames: frames.map((f) => Math.round(f - started)) });
        }, settleMs);
      });
    }
    // The host calls of the send, for the profile: when each was asked and answered (its head;
    // its bytes follow), on the page's clock.
    if (window.__benchIpcCalls && !window.__benchFetch) {
      const fetchOfPage = (window.__benchFetch = window.fetch);
      window.fetch = (input, init) => {
        const url = String(input instanceof Request ? input.url : input);
        if (!url.startsWith("ipc://localhost/")) return fetchOfPage(input, init);
        const call = { command: decodeURIComponent(url.slice("ipc://localhost/".length)), asked: performance.now() };
        window.__benchIpcCalls.push(call);
        return fetchOfPage(input, init).finally(() => (call.answered = performance.now()));
      };
    }
    if (window.__benchIpcCalls) window.__benchIpcCalls.length = 0;
    document.querySelector('[data-testid="request-send"]').click();
    (function poll() {
      if (seen) return;
      if (fresh()) whenSeen();
      else if (performance.now() - started > 60000) { running = false; done({ failed: document.querySelector('[data-testid="response-error"]')?.textContent ?? [...document.querySelectorAll("[data-testid]")].map((e) => e.dataset.testid).filter((id) => id.startsWith("response")).join(",") }); }
      else setTimeout(poll, 20);
    })();
  });`;

/**
 * In the page, the peer (with the program's page hidden): the answer at `url` fetched, its lines split
 * and the first 60 shown; answers the time to the frame that shows them.
 */
const PLAIN_PAGE = `
  const [url, done] = [arguments[0], arguments[arguments.length - 1]];
  requestAnimationFrame(async () => {
    const started = performance.now();
    try {
      const text = await (await fetch(url, { cache: "no-store" })).text();
      const shown = document.createElement("pre");
      shown.textContent = text.split("\\n").slice(0, 60).join("\\n");
      document.body.append(shown);
      requestAnimationFrame(() => {
        const ms = performance.now() - started;
        shown.remove();
        done({ ms });
      });
    } catch (error) {
      done({ failed: String(error) });
    }
  });`;

/** Hides the program's page (true) or shows it again, then waits two frames. */
const HIDE_APP = `
  const [hidden, done] = [arguments[0], arguments[arguments.length - 1]];
  document.getElementById("root").style.display = hidden ? "none" : "";
  requestAnimationFrame(() => requestAnimationFrame(() => done()));`;

/** The plain page's median time for the answer at `url` over `n` runs, or null where it cannot fetch it. */
async function plainPageMs(ui, url, n) {
  if (!peerAdmitted) return null;
  const times = [];
  await ui.driver.executeAsyncScript(HIDE_APP, true);
  try {
    for (let i = 0; i < n; i++) {
      const run = await ui.driver.executeAsyncScript(PLAIN_PAGE, url);
      if (run.failed) throw new Error(`the plain page could not fetch ${url}: ${run.failed}`);
      times.push(run.ms);
    }
  } finally {
    await ui.driver.executeAsyncScript(HIDE_APP, false);
  }
  return median(times);
}
const versusPage = (ms, page) => (page == null ? "" : `; the plain page ${fmt(page)}, ratio ${(ms / page).toFixed(2)}x`);

function report([what, ms, curl, page]) {
  console.log(`${what} (median of ${rounds}): ${fmt(ms)}; curl to the same server ${fmt(curl)}; ${fmt(ms - curl)} above curl; ratio ${(ms / curl).toFixed(1)}x${versusPage(ms, page)}`);
}

function reportLarge(r) {
  const mb = (bytes) => `${(bytes / 1048576).toFixed(0)} MB`;
  const rss =
    r.after === null
      ? "web process not found"
      : `web process ${mb(r.after)} after, collected (${mb(r.before)} before, so ${((r.after - r.before) / r.bytes).toFixed(1)}x the body more; ` +
        `${((r.uncollected - r.before) / r.bytes).toFixed(1)}x right after the last send, uncollected${r.collected ? "" : "; this build cannot collect"})` +
        (r.heap === null ? "" : `; the page's heap ${mb(r.heap)} more, ${(r.heap / r.bytes).toFixed(1)}x the body`);
  console.log(`${r.name} JSON: Send to body shown ${fmt(r.shown)} (curl ${fmt(r.curl)}, ratio ${(r.shown / r.curl).toFixed(1)}x${versusPage(r.shown, r.page)}); longest frame gap ${fmt(r.longest)} to 300 ms after shown, ${fmt(r.settled)} to ${LARGE_SETTLE_MS / 1000} s after; ${rss}`);
}

const collected = (ui) => collectedGarbage(ui.driver, home.root);

let home;
let service;
let server;
/** Whether the server listens where the page's policy lets it fetch. */
let peerAdmitted = false;
async function main() {
  service = await startService();
  server = createServer((req, res) => {
    const name = Object.keys(paths).find((k) => paths[k] === req.url);
    // The plain page fetches from the program's origin.
    res.writeHead(name ? 200 : 404, { "content-type": "application/json", "access-control-allow-origin": "*" });
    res.end(name ? bodies[name] : "");
  });
  const listening = (port) =>
    new Promise((done, failed) => {
      server.once("error", failed);
      server.listen(port, "127.0.0.1", () => done(server.off("error", failed)));
    });
  peerAdmitted = await listening(4000).then(
    () => true,
    () => false,
  );
  if (!peerAdmitted) {
    console.log("port 4000 is taken: the plain page is left out");
    await listening(0);
  }
  const base = `http://127.0.0.1:${server.address().port}`;
  home = makeHome();
  const { app, ui } = await launchWithService(home, service.url);
  const results = [];
  try {
    // The sign-up screen loads on first use: have it loaded before the helper types into it.
    await ui.shows("sign-in-screen", SLOW);
    await ui.click("signin-signup-link");
    await ui.shows("signup-first-name", SLOW);
    await ui.driver.navigate().back();
    await signUpThroughScreens(ui, service, account);
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);
    console.error("in the workbench");
    const window = await windowInfo(app.display);
    await runTool("xdotool", ["windowsize", "--sync", window.id, "1280", "800"], { ...process.env, DISPLAY: app.display });
    await ui.driver.manage().setTimeouts({ script: 120000 });
    if (process.env.PROFILE) await ui.driver.executeScript("window.__benchIpcCalls = [];");

    const measure = async (selector, n, settleMs = 300) => {
      const runs = [];
      for (let i = 0; i < n; i++) {
        // The web process's size through the run, for the profile.
        // The process is found before the run: a search of /proc holds this process's loop, and
        // with it the loopback server, for tens of milliseconds.
        const rss = [];
        const pid = process.env.PROFILE ? webProcess()?.pid : undefined;
        const sampler = pid ? setInterval(() => rss.push([Date.now(), residentBytes(pid)]), 25) : null;
        const cpuBefore = pageThreadCpuMs();
        const run = await ui.driver.executeAsyncScript(SEND_AND_WAIT, selector, settleMs).finally(() => clearInterval(sampler)).catch(async (error) => {
          const started = await ui.driver.executeScript("return window.__benchStarted === true;");
          throw new Error(`${error.name}; the frame loop ${started ? "ran" : "never ran"}`);
        });
        if (!run || run.failed !== undefined) throw new Error(`no ${selector} after Send: ${run?.failed}`);
        run.rss = rss.map(([t, bytes]) => [t - run.clickedAt, bytes]);
        run.cpu = pageThreadCpuMs() - cpuBefore;
        // The click on the monotonic clock that \`perf\` stamps its samples with.
        if (process.env.PERF) console.log(`  click at ${((Number(process.hrtime.bigint() / 1000n) / 1000 - (Date.now() - run.clickedAt)) / 1000).toFixed(3)} s (monotonic)`);
        runs.push(run);
        if (process.env.STEPS) console.log(`  after send ${i + 1}, collected: ${sizes(await collected(ui))}`);
      }
      if (process.env.PROFILE) {
        const names = [...new Set(runs.flatMap((r) => Object.keys(r.marks ?? {})))];
        const rows = names.map((n) => [n, median(runs.filter((r) => r.marks?.[n] !== undefined).map((r) => r.marks[n]))]).sort((a, b) => a[1] - b[1]);
        const transfers = runs.map((r) => r.transferMs).filter((ms) => ms !== undefined);
        const transfer = transfers.length > 0 ? `; the transfer itself (the response's time) ${median(transfers).toFixed(1)}` : "";
        console.log(`  page marks, ms after the click (median of ${runs.length}): ${rows.map(([n, t]) => `${n} ${t.toFixed(1)}`).join(", ")}; shown ${median(runs.map((r) => r.shown)).toFixed(1)}${transfer}`);
        const lastRun = runs.at(-1);
        console.log(`  page thread CPU through each run (to ${settleMs} ms after shown): ${runs.map((r) => `${r.cpu} ms`).join(", ")}`);
        for (const [i, { frames: f, marks, others }] of runs.entries()) {
          const gaps = f.slice(1).map((t, at) => [f[at], t]).filter(([a, b]) => b - a > 50);
          console.log(`  frames of run ${i + 1}: ${f.length}, gaps over 50 ms: ${gaps.map(([a, b]) => `${a}-${b}`).join(" ") || "none"}`);
          const order = Object.entries(marks).sort((a, b) => a[1] - b[1]);
          if (order.length > 0) console.log(`  marks of run ${i + 1}: ${order.map(([n, t]) => `${n} ${Math.round(t)}`).join(", ")}; its first frames at ${f.slice(0, 4).join(", ")}`);
          if (others?.length > 0) console.log(`  other host calls of run ${i + 1}, asked-answered: ${others.join(", ")}`);
        }
        const mb = (bytes) => Math.round((bytes ?? 0) / 1048576);
        const steps = lastRun.rss.filter(([, bytes], i, all) => i === 0 || i === all.length - 1 || Math.abs(bytes - all[i - 1][1]) >= 4 << 20);
        if (steps.length > 1) console.log(`  web process MB in the last run (ms after the click: MB, where it moved by 4 MB or more): ${steps.map(([t, b]) => `${t}: ${mb(b)}`).join(", ")}`);
      }
      return runs;
    };

    // Small JSON: Send to response shown.
    if (!process.env.LARGE_ONLY) {
      await ui.click("tabs-new");
      await ui.shows("request-url");
      await ui.replace("request-url", `${base}${paths.small}`);
      await measure('[data-testid="response-status"]', 3);
      const small = await measure('[data-testid="response-status"]', rounds);
      const curlSmall = await curlMs(`${base}${paths.small}`, rounds);
      await plainPageMs(ui, `${base}${paths.small}`, 3);
      results.push(["Send to response shown, small JSON", median(small.map((r) => r.shown)), curlSmall, await plainPageMs(ui, `${base}${paths.small}`, rounds)]);
      report(results.at(-1));
      if (process.env.PROFILE) {
        // The web view's own round trip to the host: a command answered at once, on the host's main loop.
        const trips = await ui.driver.executeAsyncScript(`
          const [n, done] = arguments;
          (async () => {
            const times = [];
            for (let i = 0; i < n; i++) {
              const started = performance.now();
              await (await fetch("ipc://localhost/app_info", { method: "POST", body: "{}" })).text();
              times.push(performance.now() - started);
            }
            done(times);
          })();`, rounds);
        console.log(`  a host command answered at once (app_info), page to page: median ${fmt(median(trips))} of ${rounds}`);
        // The web view's own floor for anything shown: how often it draws a frame when asked for
        // each at once, with the workbench shown and left alone, and with the program's page hidden.
        const FRAME_GAPS = `
          const done = arguments[arguments.length - 1];
          const times = [];
          const frame = (t) => { times.push(t); if (times.length < 61) requestAnimationFrame(frame); else done(times.slice(1).map((t, i) => t - times[i])); };
          requestAnimationFrame(frame);`;
        const idle = median(await ui.driver.executeAsyncScript(FRAME_GAPS));
        await ui.driver.executeAsyncScript(HIDE_APP, true);
        const hidden = median(await ui.driver.executeAsyncScript(FRAME_GAPS));
        await ui.driver.executeAsyncScript(HIDE_APP, false);
        console.log(`  frames one after another, median gap: the workbench left alone ${fmt(idle)}; the program's page hidden ${fmt(hidden)}`);
        const sends = await ui.driver.executeAsyncScript(`
          const [n, url, done] = arguments;
          (async () => {
            const times = [];
            for (let i = 0; i < n; i++) {
              const spec = { requestId: "bench-" + i, method: "GET", url, headers: [], body: { kind: "none" }, timeoutMs: 30000, followRedirects: true, maxRedirects: 10, verifySsl: true };
              const started = performance.now();
              await (await fetch("ipc://localhost/http_send", { method: "POST", body: JSON.stringify({ spec, bodyAs: "bytes" }) })).arrayBuffer();
              times.push(performance.now() - started);
            }
            done(times);
          })();`, rounds, `${base}${paths.small}`);
        console.log(`  the host's send of the small answer asked from the page alone, page to page: median ${fmt(median(sends))} of ${rounds}`);
      }

      // With a pre-request and a post-response script: Send to test results shown.
      await ui.click("request-tab-scripts");
      for (const [phase, code] of [
        ["pre", 'vl.variables.set("started", String(Date.now()));'],
        ["post", 'vl.test("status is 200", function () { vl.expect(vl.response.code).to.equal(200); });'],
      ]) {
        await ui.click(`scripts-${phase}`);
        const editor = await ui.driver.findElement({ css: `[data-testid="scripts-editor-${phase}"] .cm-content` });
        await editor.click();
        await editor.sendKeys(code);
      }
      // The first of these is the page's first Send with scripts.
      const [firstScripted] = await measure('[data-testid="response-tab-tests"]', 3);
      console.log(`first Send with scripts of the page, to test results shown: ${fmt(firstScripted.shown)}`);
      const scripted = await measure('[data-testid="response-tab-tests"]', rounds);
      results.push(["Send to test results shown, pre + post scripts", median(scripted.map((r) => r.shown)), curlSmall]);
      report(results.at(-1));
    }

    // Large bodies: Send to body shown, longest frame gap, web process memory.
    const large = [];
    for (const name of process.env.SMALL_ONLY ? [] : (process.env.LARGE ?? "5 MB,50 MB").split(",")) {
      await ui.click("tabs-new");
      await ui.shows("request-url");
      await ui.replace("request-url", `${base}${paths[name]}`);
      const first = await collected(ui);
      const before = webProcessRss();
      if (process.env.STEPS) console.log(`  before the first send, collected: ${sizes(first)}`);
      const n = Number(process.env.LARGE_ROUNDS ?? (name === "50 MB" ? 2 : 3));
      // PERF=<file prefix>: the web process's samples through these runs, for `perf script -i`.
      const perf = process.env.PERF ? spawn("perf", ["record", "-k", "CLOCK_MONOTONIC", "-F", process.env.PERF_HZ ?? "2000", "-p", String(webProcess()?.pid), "-o", `${process.env.PERF}-${name.replace(" ", "")}.data`], { stdio: "ignore" }) : null;
      const runs = await measure('[data-testid="response-body"] .cm-line, [data-testid="response-body"] .vl-large-text-row', n, LARGE_SETTLE_MS);
      if (perf) {
        perf.kill("SIGINT");
        await once(perf, "exit");
      }
      const uncollected = webProcessRss();
      const last = await collected(ui);
      const after = webProcessRss();
      const curl = await curlMs(`${base}${paths[name]}`, n);
      const page = await plainPageMs(ui, `${base}${paths[name]}`, n);
      large.push({ name, shown: median(runs.map((r) => r.shown)), page, longest: Math.max(...runs.map((r) => r.longest)), settled: Math.max(...runs.map((r) => r.settled)), curl, before, uncollected, after, collected: last.could, heap: first.heap && last.heap ? last.heap.heapSize - first.heap.heapSize : null, bytes: bodies[name].length });
      reportLarge(large.at(-1));
    }

  } finally {
    await app.stop();
    server.close();
    await service.stop();
    home.remove();
  }
}

await main();
