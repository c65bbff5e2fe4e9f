// Boot in the real program: what survives a restart, what the boot screen shows when the
// service cannot be reached, and the page started again when its web process ends.

import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { readdirSync, readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Builder, By } from "selenium-webdriver";
import {
  freePort,
  launchApp,
  makeHome,
  invokeInPage,
  programEnv,
  runTool,
  startDisplay,
  startKeyring,
  startProgram,
  waitFor,
  windowInfo,
} from "./support/app.mjs";

const testId = (id) => By.css(`[data-testid=${id}]`);
const shows = (driver, id) => async () => (await driver.findElements(testId(id))).length > 0;

test("settings and theme survive a restart of the program", async () => {
  const home = makeHome();
  try {
    let app = await launchApp({ home });
    await waitFor(app.driver, shows(app.driver, "sign-in-screen"), { what: "sign-in" });
    await app.driver.executeScript(`
      localStorage.setItem("vl.theme", "light");
      localStorage.setItem("vl.settings", JSON.stringify({ layout: "right" }));`);
    await app.stop();

    app = await launchApp({ home });
    try {
      await waitFor(app.driver, shows(app.driver, "sign-in-screen"), { what: "sign-in after the restart" });
      const stored = await app.driver.executeScript(`return [localStorage.getItem("vl.theme"), localStorage.getItem("vl.settings")];`);
      assert.equal(stored[0], "light");
      assert.equal(JSON.parse(stored[1]).layout, "right");
      assert.equal(await app.driver.executeScript(`return document.documentElement.dataset.theme;`), "light");
    } finally {
      await app.stop();
    }
  } finally {
    home.remove();
  }
});

test("with a stored session and no service, boot offers a retry", async () => {
  const app = await launchApp({ keyring: true });
  try {
    // The first page's own start has read the (empty) credential store before the token goes in,
    // and only the reloaded page counts: the old one stays until the new one replaces it.
    await waitFor(app.driver, shows(app.driver, "sign-in-screen"), { what: "sign-in" });
    const set = await invokeInPage(app.driver, "secure_store_set", { key: "vl.refreshToken", value: "stale-token" });
    assert.equal(set.ok, true, set.text);
    await app.driver.executeScript(`window.vlBeforeReload = true; location.reload();`);
    let text = null;
    await waitFor(
      app.driver,
      async () =>
        (text = await app.driver.executeScript(`
          if (window.vlBeforeReload || !document.querySelector('[data-testid="boot-retry"]')) return null;
          return document.querySelector('[data-testid="boot-screen"]')?.textContent ?? "";`)),
      { what: "the boot error", timeoutMs: 40000 },
    );
    assert.match(text, /Can't reach Velloran servers\./);
  } finally {
    await app.stop();
  }
});

test("the sign-in screen's files are each read from the host once, and the workbench's first code only at the first key press", async () => {
  // Without WebDriver: its automation reads code of its own at start. The start marks name each
  // file the host serves and when the page showed something (reported 1.5 s after the window is shown).
  const display = await startDisplay();
  const home = makeHome();
  const env = programEnv(display.display, home, { VELLORAN_START_MARKS: "1" });
  const session = await startKeyring(env);
  const app = startProgram([], env);
  const served = () => [...app.output().matchAll(/^start-mark served (\S+) /gm)].map((m) => m[1]);
  const until = async (check, what) => {
    for (const end = Date.now() + 20000; !check(); await sleep(50)) if (Date.now() > end) throw new Error(`no ${what} in:\n${app.output()}`);
  };
  try {
    await until(() => /start-mark page:first-contentful-paint /.test(app.output()), "first paint");
    await sleep(500);
    const first = served();
    assert.ok(first.includes("/index.html") && first.some((path) => /^\/assets\/index-.*\.js$/.test(path)), first.join("\n"));
    assert.deepEqual(first.filter((path, i) => first.indexOf(path) !== i), [], "files read twice");
    assert.deepEqual(first.filter((path) => path.includes("/openEarly-")), [], "read before any press");

    const window = await windowInfo(display.display);
    const keys = { ...process.env, DISPLAY: display.display };
    await runTool("xdotool", ["windowactivate", "--sync", window.id], keys);
    await runTool("xdotool", ["key", "--clearmodifiers", "a"], keys);
    await until(() => served().some((path) => path.includes("/openEarly-")), "workbench code read after the press");
  } finally {
    app.child.kill();
    await once(app.child, "exit").catch(() => undefined);
    session.stop();
    await display.stop();
    home.remove();
  }
});

/** The program's web processes, found under its process through /proc. */
function webProcesses(program) {
  const processes = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The name is in parentheses and may hold blanks; the parent's id is the second field after it.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      processes.set(Number(entry), { parent: Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]), name: readFileSync(`/proc/${entry}/comm`, "utf8").trim() });
    } catch {
      // ended meanwhile
    }
  }
  const underProgram = (pid) => {
    for (let at = processes.get(pid)?.parent; at; at = processes.get(at)?.parent) if (at === program) return true;
    return false;
  };
  return [...processes].filter(([pid, { name }]) => name.startsWith("WebKitWebProces") && underProgram(pid)).map(([pid]) => pid);
}

function endWebProcess(program) {
  const found = webProcesses(program);
  assert.equal(found.length, 1, "one web process under the program");
  process.kill(found[0], "SIGKILL");
  return found[0];
}

/**
 * A WebDriver session on the running program (through its inspector address): a session ends
 * with the web process it drove, and the page that replaces it is read through a new one.
 */
async function attachDriver(env, inspector) {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, `--target=${inspector}`], { env, stdio: "ignore" });
  for (const deadline = Date.now() + 10000; ; ) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
    } catch {
      assert(Date.now() < deadline, "WebKitWebDriver starts");
      await sleep(100);
    }
  }
  // A window whose page never comes back takes no session: that is a failure, not a wait.
  const made = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({ browserName: "Velloran" }).build();
  const driver = await Promise.race([made, sleep(20000).then(() => null)]);
  if (!driver) driverProcess.kill();
  assert(driver, "a WebDriver session on the window's page");
  return {
    driver,
    async stop() {
      await driver.quit().catch(() => undefined);
      driverProcess.kill();
    },
  };
}

test("a web process that ends is replaced by a fresh page that says so; a second end soon after stops reloading", async () => {
  const display = await startDisplay();
  const home = makeHome();
  const inspector = `127.0.0.1:${await freePort()}`;
  const env = programEnv(display.display, home, { WEBKIT_INSPECTOR_SERVER: inspector });
  const app = startProgram(["--automation"], env);
  // One driver at a time: the program's inspector serves one automation client.
  let session = null;
  const attach = async () => {
    await session?.stop();
    session = await attachDriver(env, inspector);
    return session.driver;
  };
  // A session made before the program has handled the end drives the page that ended, and ends
  // with it: the next session waits for the program to say what it did.
  const ends = () => app.output().match(/web process ended \(crashed\)/g)?.length ?? 0;
  const handled = (count) => waitFor(null, () => ends() === count, { what: `the program to handle end ${count} of its web process` });
  try {
    let driver = await attach();
    await waitFor(driver, shows(driver, "sign-in-screen"), { what: "sign-in" });
    const first = endWebProcess(app.child.pid);
    await handled(1);
    driver = await attach();
    let state = null;
    await waitFor(
      driver,
      async () =>
        (state = await driver.executeScript(`
          if (!document.querySelector('[data-testid="sign-in-screen"]')) return null;
          const toasts = [...document.querySelectorAll('[data-testid="toast"]')].map((t) => t.textContent);
          return toasts.length > 0 ? { toasts, href: location.href } : null;`)),
      { what: "the page to come back after its web process ended", timeoutMs: 30000 },
    );
    assert.deepEqual(state.toasts, ["The window stopped unexpectedly and was reloaded."]);
    assert.equal(state.href, "app://localhost/index.html#/sign-in", "the mark is dropped from the address");
    const info = await invokeInPage(driver, "app_info");
    assert.equal(info.ok, true, info.text);

    const second = endWebProcess(app.child.pid);
    assert.notEqual(second, first, "a new web process served the new page");
    await handled(2);
    driver = await attach();
    let text = null;
    await waitFor(driver, async () => (text = await driver.executeScript(`return document.querySelector('[data-testid="window-stopped"]')?.textContent ?? null;`)), {
      what: "the plain page after a second end",
      timeoutMs: 30000,
    });
    assert.match(text, /Velloran stopped working/);
    assert.match(app.output(), /web process ended \(crashed\); reloading the page[\s\S]*web process ended \(crashed\); not reloaded again/);
  } finally {
    await session?.stop();
    app.child.kill();
    await once(app.child, "exit").catch(() => undefined);
    await display.stop();
    home.remove();
  }
});
