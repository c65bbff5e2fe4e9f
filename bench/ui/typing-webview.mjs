// Typing in the request editor with a workspace of 20,000 items open, in the real program: from
// each key press (real keys on the X display) to the next painted frame, for the URL field and
// the raw body editor. A keystroke must not re-render the tree or the other tabs; the goal is
// under 16 ms. Needs `make build`, the e2e packages (`npm ci` in tests/e2e) and the service's
// (`npm ci` in service). From the repository root:
//   VELLORAN_BUILD_DIR=$PWD/build node bench/ui/typing-webview.mjs [keys]

import { randomBytes } from "node:crypto";
import { makeHome, waitFor, windowInfo } from "../../tests/e2e/support/app.mjs";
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
  window.addEventListener("keydown", () => {
    const pressed = performance.now();
    window.__vlKeyDispatches.push(pressed);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__vlKeyLatencies.push(performance.now() - pressed);
      channel.port2.postMessage(0);
    });
  }, true);`;

const TYPING_DELAY_MS = 60;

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
    `${label.padEnd(28)} fastest ${times[0].toFixed(1)} ms, median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (${times.length} keys; goal under 16 ms); keys dispatched over ${span.toFixed(0)} ms, typed over ${(TYPING_DELAY_MS * (count - 1)).toFixed(0)} ms`,
  );
}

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
  } finally {
    await app.stop();
  }
} finally {
  await service.stop();
  home.remove();
}
