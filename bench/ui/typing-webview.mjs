// Typing in the request editor with a workspace of 20,000 items open, in the real program: from
// each key press (real keys on the X display) to the next painted frame, for the URL field and
// the raw body editor. A keystroke must not re-render the tree or the other tabs; the goal is
// under 16 ms. The peer, in the same run and web view: the same keys in a plain input and in a
// code editor with the program's editor setup, on an empty page (what the web view itself costs).
// Needs `make build`, the e2e packages (`npm ci` in tests/e2e) and the service's (`npm ci` in
// service). From the repository root:
//   VELLORAN_BUILD_DIR=$PWD/build node bench/ui/typing-webview.mjs [keys]

import { execFile } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { makeHome, repoRoot, waitFor, windowInfo } from "../../tests/e2e/support/app.mjs";
import { startService } from "../../tests/e2e/support/service.mjs";
import { launchWithService, runTool } from "../../tests/e2e/support/ui.mjs";
import { userWithItems } from "../startup/bigWorkspace.mjs";

const KEYS = Number(process.argv[2] ?? 80);
// A build folder given here, as the other benchmarks take it, would type no key at all.
if (!Number.isInteger(KEYS) || KEYS < 1) {
  console.error("usage: VELLORAN_BUILD_DIR=$PWD/build node bench/ui/typing-webview.mjs [keys]");
  process.exit(2);
}
const ITEMS = 20_000;
const account = { email: `typing-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a bench passphrase" };
const SLOW = { timeoutMs: 120_000 };

/**
 * In the page: for every key press, the time from its dispatch to the frame after it is painted (a
 * task queued from the next animation frame), and when it was dispatched. The event's own
 * timeStamp is not used: for keys from the X display it is not on the page's clock (it reads tens
 * of milliseconds before or after the dispatch). A page that falls behind shows in the dispatch
 * times: the keys then arrive closer together than they were typed, and the whole run takes longer.
 */
const WATCH_KEYS = `
  window.__vlKeyLatencies = [];
  window.__vlKeyDispatches = [];
  window.__vlKeyFrames = [];
  if (window.__vlWatchKey) window.removeEventListener("keydown", window.__vlWatchKey, true);
  window.__vlWatchKey = () => {
    const pressed = performance.now();
    window.__vlKeyDispatches.push(pressed);
    requestAnimationFrame(() => {
      const frame = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const painted = performance.now();
        window.__vlKeyLatencies.push(painted - pressed);
        window.__vlKeyFrames.push([frame - pressed, painted - frame]);
      };
      channel.port2.postMessage(0);
    });
  };
  window.addEventListener("keydown", window.__vlWatchKey, true);`;

const TYPING_DELAY_MS = 60;

/** PROFILE=1 lists the page's own marks and measures made while the keys were typed, by name. */
const PROFILE = process.env.PROFILE === "1";
/**
 * The peer's code editors: the body editor's own (the program's setup, JSON, the variable marks and
 * completion), the same for plain text, the setup alone, and none of it. PEER_EDITORS=a,b,... for
 * others in typing-peer.entry.ts.
 */
const PEER_EDITORS = (process.env.PEER_EDITORS ?? "json,variables,setup,bare").split(",");
/**
 * BISECT=1 types in the body editor again with parts of the page changed, one at a time, each
 * measured between two runs of the page as it is (so that a run that drifts shows), to find what in
 * the page around the editor makes its keys dear. BISECT=name,name,... picks some of them.
 */
const VARIANTS = {
  // The page unchanged: shows whether a run drifts over its course.
  unchanged: { css: "" },
  "no sidebar": { css: ".vl-sidebar { display: none !important; }" },
  "no tree": { css: ".vl-tree { display: none !important; }" },
  "no tab bar": { css: ".vl-tabbar { display: none !important; }" },
  "no response pane": { css: ".vl-response { display: none !important; }" },
  "no status bar": { css: ".vl-statusbar { display: none !important; }" },
  "no rail": { css: ".vl-rail { display: none !important; }" },
  "no animations": { css: "*, *::before, *::after { animation: none !important; transition: none !important; }" },
  "editor contain strict": { css: ".vl-body-editor { contain: strict; }" },
  "system mono font": { css: ".vl-body-editor .cm-scroller { font-family: monospace !important; }" },
  "no ligatures": { css: '.vl-body-editor .cm-scroller { font-variant-ligatures: none; font-feature-settings: "liga" 0, "calt" 0; }' },
  // These last: in runs here, the page as it is measured slower after them than before.
  "editor own layer": { css: ".vl-body-editor { will-change: transform; }" },
  "scroller own layer": { css: ".vl-body-editor .cm-scroller { will-change: transform; }" },
  "no page-wide rules": { rules: "^\\*|^:focus-visible|::selection" },
  "no :has() rules": { rules: ":has\\(" },
  "no :focus-within rules": { rules: ":focus-within" },
};
const BISECT = process.env.BISECT ? (process.env.BISECT === "1" ? Object.keys(VARIANTS) : process.env.BISECT.split(",")) : [];
/** Applies a variant to the page (a style sheet, or the page's rules matching a pattern taken out); `null` undoes it. */
const APPLY_VARIANT = `
  const variant = arguments[0];
  document.getElementById("vl-bisect")?.remove();
  for (const [sheet, index, text] of (window.__vlRemovedRules ?? []).reverse()) sheet.insertRule(text, index);
  window.__vlRemovedRules = [];
  if (!variant) return;
  if (variant.css) {
    const style = document.createElement("style");
    style.id = "vl-bisect";
    style.textContent = variant.css;
    document.head.append(style);
  }
  if (variant.rules) {
    const pattern = new RegExp(variant.rules);
    const walk = (sheet) => {
      for (let i = sheet.cssRules.length - 1; i >= 0; i--) {
        const rule = sheet.cssRules[i];
        if (rule.styleSheet) walk(rule.styleSheet);
        else if (rule.selectorText && pattern.test(rule.selectorText)) {
          window.__vlRemovedRules.push([sheet, i, rule.cssText]);
          sheet.deleteRule(i);
        }
      }
    };
    for (const sheet of document.styleSheets) walk(sheet);
    window.__vlRemovedRules.reverse();
  }
  return window.__vlRemovedRules.length;`;
/**
 * PROFILE=1 also counts, per key, the page's changes outside the body editor's scroller (the
 * changes a key's style and layout may have to reach beyond the editor).
 */
const WATCH_MUTATIONS = `
  window.__vlOutside = new Map();
  window.__vlMutations?.disconnect();
  const scroller = document.querySelector('[data-testid="body-raw-editor"] .cm-scroller');
  const describe = (node) => {
    const el = node.nodeType === 1 ? node : node.parentElement;
    return el ? el.tagName.toLowerCase() + (el.dataset?.testid ? "[" + el.dataset.testid + "]" : el.className && typeof el.className === "string" ? "." + el.className.split(" ").join(".") : "") : "?";
  };
  window.__vlMutations = new MutationObserver((records) => {
    for (const r of records) {
      if (scroller && scroller.contains(r.target)) continue;
      const key = r.type + " " + (r.attributeName ?? "") + " " + describe(r.target);
      window.__vlOutside.set(key, (window.__vlOutside.get(key) ?? 0) + 1);
    }
  });
  window.__vlMutations.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });`;
const MUTATIONS = `
  window.__vlMutations?.disconnect();
  return [...window.__vlOutside].sort((a, b) => b[1] - a[1]).slice(0, 20).map(([k, n]) => "  " + String(n).padStart(5) + "  " + k).join("\\n") || "  none";`;
const PAGE_MARKS = `
  const byName = new Map();
  for (const entry of performance.getEntries()) {
    if (entry.entryType !== "mark" && entry.entryType !== "measure") continue;
    const seen = byName.get(entry.name) ?? { count: 0, total: 0, max: 0 };
    seen.count += 1;
    seen.total += entry.duration;
    seen.max = Math.max(seen.max, entry.duration);
    byName.set(entry.name, seen);
  }
  return [...byName].map(([name, { count, total, max }]) =>
    "  " + name.padEnd(40) + " " + String(count).padStart(4) + "x" + (total > 0 ? ", " + total.toFixed(1) + " ms in all, max " + max.toFixed(1) + " ms" : "")).join("\\n");`;

/** The peer page's script, bundled with the program's own code editor setup. */
async function peerBundle() {
  const work = mkdtempSync(join(tmpdir(), "velloran-typing-peer-"));
  try {
    const { build } = await import(pathToFileURL(join(repoRoot, "ui", "node_modules", "rolldown", "dist", "index.mjs")).href);
    const file = join(work, "peer.js");
    await build({
      input: join(repoRoot, "bench", "ui", "typing-peer.entry.ts"),
      platform: "browser",
      logLevel: "warn",
      resolve: { modules: [join(repoRoot, "ui", "node_modules"), "node_modules"] },
      output: { file, format: "iife", codeSplitting: false },
    });
    return readFileSync(file, "utf8");
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

/** The X display's view of the program's window and focus, for a run whose keys went nowhere. */
async function focusReport(app) {
  const env = { ...process.env, DISPLAY: app.display };
  const ask = (args) => new Promise((res) => execFile("xdotool", args, { env }, (_e, out) => res(String(out).trim() || "none")));
  const window = await windowInfo(app.display);
  const page = await app.driver.executeScript(`return [document.hasFocus(), document.activeElement?.dataset.testid ?? document.activeElement?.className ?? null];`);
  return `window ${window?.id ?? "not found"} (viewable ${window?.viewable}), active window ${await ask(["getactivewindow"])}, input focus ${await ask(["getwindowfocus"])}; page has focus ${page[0]}, focused ${page[1]}`;
}

/**
 * Makes the program's window the active one and checks with a Shift press that a key from the X
 * display reaches the page; a second try also gives it the input focus directly. Throws, with
 * what the display says about its focus, when no key arrives.
 */
async function keysReachPage(app, label) {
  const env = { ...process.env, DISPLAY: app.display };
  const window = await windowInfo(app.display);
  if (!window) throw new Error(`${label}: the program's window is not on the display`);
  for (const focus of [["windowactivate", "--sync", window.id], ["windowfocus", "--sync", window.id]]) {
    await app.driver.executeScript("window.__vlKeyDispatches = []; window.__vlKeyLatencies = [];");
    if ((await runTool("xdotool", focus, env)) !== 0) continue;
    await runTool("xdotool", ["key", "--clearmodifiers", "shift"], env);
    // Its frame is waited for too, so that it is not counted among the typed keys.
    const arrived = await waitFor(app.driver, async () => (await app.driver.executeScript("return window.__vlKeyDispatches.length > 0 && window.__vlKeyLatencies.length > 0;")), {
      what: "a Shift press in the page",
      timeoutMs: 3000,
    }).then(
      () => true,
      () => false,
    );
    if (arrived) return;
  }
  throw new Error(`${label}: no key from the X display reaches the page (${await focusReport(app)})`);
}

/** Types `count` keys on the X display; answers how long the typing tool took. */
async function typeKeys(app, count) {
  const env = { ...process.env, DISPLAY: app.display };
  const text = "abcdefghijklmnopqrstuvwxyz0123456789".repeat(Math.ceil(count / 36)).slice(0, count);
  const started = performance.now();
  const code = await runTool("xdotool", ["type", "--delay", String(TYPING_DELAY_MS), text], env);
  if (code !== 0) throw new Error(`xdotool type failed (${code})`);
  return performance.now() - started;
}

async function measure(app, label, count) {
  await keysReachPage(app, label);
  await app.driver.executeScript("window.__vlKeyLatencies = []; window.__vlKeyDispatches = []; window.__vlKeyFrames = []; performance.clearMarks(); performance.clearMeasures();");
  const typedMs = await typeKeys(app, count);
  // Keys the window did not get are left out of the figures, and said so.
  await waitFor(app.driver, async () => (await app.driver.executeScript("return window.__vlKeyLatencies.length;")) >= count, {
    what: `${count} key latencies`,
    timeoutMs: 60_000,
  }).catch(() => undefined);
  const times = (await app.driver.executeScript("return window.__vlKeyLatencies;")).sort((a, b) => a - b);
  const dispatches = await app.driver.executeScript("return window.__vlKeyDispatches;");
  const span = dispatches.length > 1 ? dispatches.at(-1) - dispatches[0] : 0;
  if (dispatches.length === 0) throw new Error(`${label}: no key reached the page (${await focusReport(app)})`);
  if (times.length === 0) throw new Error(`${label}: ${dispatches.length} keys reached the page, but no frame was painted after any of them`);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(
    `${label.padEnd(27)} fastest ${times[0].toFixed(1)} ms, median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (${times.length} of ${count} keys; goal under 16 ms); keys dispatched over ${span.toFixed(0)} ms, typed over ${typedMs.toFixed(0)} ms`,
  );
  if (PROFILE) {
    const frames = await app.driver.executeScript("return window.__vlKeyFrames;");
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)].toFixed(1);
    console.log(`  key to its frame's start: median ${median(frames.map((f) => f[0]))} ms; frame's start to painted: median ${median(frames.map((f) => f[1]))} ms`);
    console.log(await app.driver.executeScript(PAGE_MARKS));
  }
}

/**
 * Types in the body editor emptied first: a key costs more as its line grows (a few milliseconds
 * more with some hundred characters), so runs that follow one another compare on the same text.
 */
async function typeInEmptyBody(app, label) {
  await app.driver.findElement({ css: '[data-testid="body-raw-editor"] .cm-content' }).click();
  await runTool("xdotool", ["key", "--clearmodifiers", "ctrl+a", "BackSpace"], { ...process.env, DISPLAY: app.display });
  await measure(app, label, KEYS);
}

const peer = await peerBundle();
const load = () => loadavg().map((l) => l.toFixed(1)).join(" ");
console.log(`load ${load()}`);
const service = await startService();
const home = makeHome();
try {
  await userWithItems(service, home, account, ITEMS);
  const { app, ui } = await launchWithService(home, service.url);
  try {
    await ui.shows("workbench", SLOW);
    await waitFor(app.driver, async () => (await ui.find("statusbar-sync").getAttribute("data-status")) === "idle", { what: "Synced", ...SLOW });
    // Three open tabs; the last one is typed in.
    for (let i = 0; i < 3; i++) await ui.click("tabs-new");
    await ui.shows("request-editor");
    await app.driver.executeScript(WATCH_KEYS);

    await ui.click("request-url");
    await waitFor(app.driver, async () => (await ui.focusedTestId()) === "request-url", { what: "the URL field focused" });
    await measure(app, "URL field", KEYS);

    await ui.click("request-tab-body");
    await ui.click("body-mode-raw");
    await app.driver.findElement({ css: '[data-testid="body-raw-editor"] .cm-content' }).click();
    await measure(app, "raw body editor", KEYS);
    console.log(`load ${load()}`);
    if (PROFILE) {
      await app.driver.executeScript(WATCH_MUTATIONS);
      await app.driver.findElement({ css: '[data-testid="body-raw-editor"] .cm-content' }).click();
      await measure(app, "raw body editor (watched)", KEYS);
      console.log("changes outside the editor's scroller while typing:\n" + (await app.driver.executeScript(MUTATIONS)));
    }
    for (const name of BISECT) {
      const variant = VARIANTS[name];
      if (!variant) throw new Error(`no such variant: ${name} (there are ${Object.keys(VARIANTS).join(", ")})`);
      await app.driver.executeScript(APPLY_VARIANT, variant);
      await typeInEmptyBody(app, name);
      await app.driver.executeScript(APPLY_VARIANT, null);
      await typeInEmptyBody(app, "  as it is");
      console.log(`load ${load()}`);
    }

    await app.driver.executeScript(`${peer}; window.__vlTypingPeer(arguments[0]);`, PEER_EDITORS);
    await app.driver.executeScript(WATCH_KEYS);
    await app.driver.findElement({ css: '[data-testid="peer-input"]' }).click();
    await measure(app, "peer: empty page's input", KEYS);
    for (const name of PEER_EDITORS) {
      await app.driver.findElement({ css: `[data-testid="peer-editor-${name}"] .cm-content` }).click();
      await measure(app, `peer: editor, ${name}`, KEYS);
    }
    console.log(`load ${load()}`);
  } finally {
    await app.stop();
  }
} finally {
  await service.stop();
  home.remove();
}
