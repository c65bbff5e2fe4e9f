// Typing in the request editor with a workspace of 20,000 items open, in the real program: from
// each key press (real keys on the X display) to the next painted frame, for the URL field and
// the raw body editor. A keystroke must not re-render the tree or the other tabs; the goal is
// under 16 ms. The peer, in the same run and web view: the same keys in a plain input and in a
// code editor with the program's editor setup, on an empty page (what the web view itself costs).
// Needs `make build`, the e2e packages (`npm ci` in tests/e2e) and the service's (`npm ci` in
// service). From the repository root:
//   VELLORAN_BUILD_DIR=$PWD/build node bench/ui/typing-webview.mjs [keys]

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
  if (window.__vlWatchKey) window.removeEventListener("keydown", window.__vlWatchKey, true);
  window.__vlWatchKey = () => {
    const pressed = performance.now();
    window.__vlKeyDispatches.push(pressed);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__vlKeyLatencies.push(performance.now() - pressed);
      channel.port2.postMessage(0);
    });
  };
  window.addEventListener("keydown", window.__vlWatchKey, true);`;

const TYPING_DELAY_MS = 60;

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

async function typeKeys(app, count) {
  const env = { ...process.env, DISPLAY: app.display };
  const window = await windowInfo(app.display);
  await runTool("xdotool", ["windowactivate", "--sync", window.id], env);
  const text = "abcdefghijklmnopqrstuvwxyz0123456789".repeat(Math.ceil(count / 36)).slice(0, count);
  await runTool("xdotool", ["type", "--delay", String(TYPING_DELAY_MS), text], env);
}

async function measure(app, label, count) {
  await app.driver.executeScript("window.__vlKeyLatencies = []; window.__vlKeyDispatches = [];");
  await typeKeys(app, count);
  // Keys the window did not get are left out of the figures, and said so.
  await waitFor(app.driver, async () => (await app.driver.executeScript("return window.__vlKeyLatencies.length;")) >= count, {
    what: `${count} key latencies`,
    timeoutMs: 60_000,
  }).catch(() => undefined);
  const times = (await app.driver.executeScript("return window.__vlKeyLatencies;")).sort((a, b) => a - b);
  const dispatches = await app.driver.executeScript("return window.__vlKeyDispatches;");
  const span = dispatches.length > 1 ? dispatches.at(-1) - dispatches[0] : 0;
  if (times.length === 0) throw new Error(`${label}: no key reached the page`);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(
    `${label.padEnd(27)} fastest ${times[0].toFixed(1)} ms, median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (${times.length} keys; goal under 16 ms); keys dispatched over ${span.toFixed(0)} ms, typed over ${(TYPING_DELAY_MS * (count - 1)).toFixed(0)} ms`,
  );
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

    await app.driver.executeScript(`${peer}; window.__vlTypingPeer();`);
    await app.driver.executeScript(WATCH_KEYS);
    await app.driver.findElement({ css: '[data-testid="peer-input"]' }).click();
    await measure(app, "peer: empty page's input", KEYS);
    await app.driver.findElement({ css: '[data-testid="peer-editor"] .cm-content' }).click();
    await measure(app, "peer: empty page's editor", KEYS);
    console.log(`load ${load()}`);
  } finally {
    await app.stop();
  }
} finally {
  await service.stop();
  home.remove();
}
