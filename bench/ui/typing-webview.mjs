// Typing in the request editor with a workspace of 20,000 items open, in the real program: from
// each key press (real keys on the X display) to the next painted frame, for the URL field and
// the raw body editor. A keystroke must not re-render the tree or the other tabs; the goal is
// under 16 ms. Needs `make build`, the e2e packages (`npm ci` in tests/e2e) and the service's
// (`npm ci` in service). From the repository root:
//   node bench/ui/typing-webview.mjs [build dir] [keys]

import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { By } from "selenium-webdriver";
import { makeHome, repoRoot, waitFor, windowInfo } from "../../tests/e2e/support/app.mjs";
import { startService } from "../../tests/e2e/support/service.mjs";
import { launchWithService, runTool, signUpThroughScreens } from "../../tests/e2e/support/ui.mjs";

const buildDir = process.argv[2] ?? "build";
process.env.VELLORAN_BUILD_DIR ??= join(repoRoot, buildDir);
const KEYS = Number(process.argv[3] ?? 80);
const ITEMS = 20_000;
const account = { email: `typing-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a bench passphrase" };
const SLOW = { timeoutMs: 120_000 };

/** In the page: for every key press, the time to the frame after it is painted (a task queued from the next animation frame). */
const WATCH_KEYS = `
  window.__vlKeyLatencies = [];
  window.addEventListener("keydown", (event) => {
    const pressed = event.timeStamp;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__vlKeyLatencies.push(performance.now() - pressed);
      channel.port2.postMessage(0);
    });
  }, true);`;

async function fillerBundle() {
  const { build } = await import(pathToFileURL(join(repoRoot, "ui", "node_modules", "rolldown", "dist", "index.mjs")).href);
  const file = join(mkdtempSync(join(tmpdir(), "velloran-bench-")), "fill.mjs");
  await build({
    input: join(repoRoot, "bench", "startup", "fillWorkspace.mts"),
    platform: "node",
    logLevel: "warn",
    output: { file, format: "esm", codeSplitting: false },
  });
  return file;
}

async function typeKeys(app, count) {
  const env = { ...process.env, DISPLAY: app.display };
  const window = await windowInfo(app.display);
  await runTool("xdotool", ["windowactivate", "--sync", window.id], env);
  const text = "abcdefghijklmnopqrstuvwxyz0123456789".repeat(Math.ceil(count / 36)).slice(0, count);
  await runTool("xdotool", ["type", "--delay", "60", text], env);
}

async function measure(app, label, count) {
  await app.driver.executeScript("window.__vlKeyLatencies = [];");
  await typeKeys(app, count);
  await waitFor(app.driver, async () => (await app.driver.executeScript("return window.__vlKeyLatencies.length;")) >= count, {
    what: `${count} key latencies`,
    timeoutMs: 30_000,
  });
  const times = (await app.driver.executeScript("return window.__vlKeyLatencies;")).sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(
    `${label.padEnd(28)} median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (${times.length} keys; goal under 16 ms)`,
  );
}

const service = await startService();
const home = makeHome();
try {
  let { app, ui } = await launchWithService(home, service.url);
  let workspaceId;
  try {
    await signUpThroughScreens(ui, service, account);
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);
    workspaceId = (await ui.route()).replace("/w/", "");
  } finally {
    await app.stop();
  }
  execFileSync("node", [await fillerBundle(), service.url, account.email, account.password, account.passphrase, workspaceId, String(ITEMS)], {
    stdio: "inherit",
  });

  ({ app, ui } = await launchWithService(home, service.url));
  try {
    await ui.shows("workbench", SLOW);
    await waitFor(app.driver, async () => (await ui.find("statusbar-sync").getAttribute("data-status")) === "idle", { what: "Synced", ...SLOW });
    // Three open tabs; the last one is typed in.
    for (let i = 0; i < 3; i++) await ui.click("tabs-new");
    await ui.shows("request-editor");
    await app.driver.executeScript(WATCH_KEYS);

    await ui.click("request-url");
    await measure(app, "URL field", KEYS);

    await ui.click("request-tab-body");
    await ui.click("body-mode-raw");
    await app.driver.findElement(By.css('[data-testid="body-raw-editor"] .cm-content')).click();
    await measure(app, "raw body editor", KEYS);
  } finally {
    await app.stop();
  }
} finally {
  await service.stop();
  home.remove();
}
