// The workbench in the real program against the real development service: a new user signs up,
// creates "My Workspace" at onboarding and lands in its workbench; a restart reopens the same
// workspace, drawn from this device before the service answers and offline when the service
// can't be reached; keys that GTK or WebKit could take for themselves reach the page first; and
// screenshots of the workbench in both themes at the window's default and smallest sizes.

import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { makeHome, waitFor, windowInfo } from "./support/app.mjs";
import { serviceForFile } from "./support/service.mjs";
import { chooseTheme, launchWithService, pressKeys, runTool, signUpThroughScreens } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "my encryption passphrase";
const SLOW = { timeoutMs: 30000 };

const home = makeHome();
const service = serviceForFile(home);
const email = `wb-${randomBytes(4).toString("hex")}@example.test`;
let workspaceRoute;

const launch = () => launchWithService(home, service.url);

async function inSyncedWorkbench(ui) {
  await ui.shows("workbench", SLOW);
  await waitFor(ui.driver, async () => (await ui.find("statusbar-sync").getAttribute("data-status")) === "idle", { what: "Synced" });
  assert.equal(await ui.text("statusbar-sync"), "Synced");
  assert.match(await ui.text("statusbar-version"), /^v \d+\.\d+\.\d+/);
}

test("a new user signs up, creates My Workspace at onboarding and sees it in the workbench", async () => {
  const { app, ui } = await launch();
  try {
    await signUpThroughScreens(ui, service, { email, password: PASSWORD, passphrase: PASSPHRASE });
    await ui.shows("onboarding-screen", SLOW);
    assert.equal(await ui.value("onboarding-workspace-name"), "My Workspace");
    await ui.click("onboarding-workspace-submit");
    await inSyncedWorkbench(ui);
    workspaceRoute = await ui.route();
    assert.match(workspaceRoute, /^\/w\/[0-9a-f-]{36}$/);
  } finally {
    await app.stop();
  }
});

test("a restart reopens the same workspace, and reads the automation hooks' code only once it has shown its items", async () => {
  assert.ok(workspaceRoute, "the workspace of the first test");
  const { app, ui } = await launch();
  try {
    await inSyncedWorkbench(ui);
    assert.equal(await ui.route(), workspaceRoute);
    // The hooks bring the script runner and the cryptographic library, which a user's start reads
    // only after the workbench is shown; a driven start should cost what theirs does.
    await waitFor(ui.driver, () => ui.driver.executeScript("return Boolean(window.__vlBridge && window.__vlRunScript);"), { what: "the automation hooks" });
    const [loaded, hooks] = await ui.driver.executeScript(
      `return ["vl.workbench.loaded", "vl.automation"].map((name) => performance.getEntriesByName(name)[0]?.startTime ?? null);`,
    );
    assert.ok(loaded !== null && hooks !== null, "both marks are set");
    assert.ok(hooks >= loaded, `the hooks were read from ${hooks.toFixed(0)} ms, before the workbench was loaded at ${loaded.toFixed(0)} ms`);
  } finally {
    await app.stop();
  }
});

/** How many of the service's answers the page has had (a call is listed once it is answered). */
const answered = (ui) => ui.driver.executeScript(`return performance.getEntriesByType("resource").filter((e) => e.name.includes("/v1/")).length;`);
const syncStatus = (ui) => ui.find("statusbar-sync").getAttribute("data-status");

test("a restart draws the workspace from this device before the service answers, and opens it offline when the service can't be reached", async () => {
  assert.ok(workspaceRoute, "the workspace of the first test");
  const workspaceId = workspaceRoute.replace(/^\/w\//, "");
  let { app, ui } = await launch();
  let collectionId;
  try {
    await inSyncedWorkbench(ui);
    await waitFor(ui.driver, () => ui.driver.executeScript("return Boolean(window.__vlWorkspace);"), { what: "the automation hooks" });
    [collectionId] = await ui.driver.executeScript(
      `return window.__vlWorkspace.create(arguments[0], [
         { type: "collection", payload: { name: "Kept on this device" } },
         { type: "request", parent: 0, payload: { name: "Ping", method: "GET", url: "https://api.example.test/ping" } },
       ]);`,
      workspaceId,
    );
    await waitFor(ui.driver, async () => (await syncStatus(ui)) === "idle", { what: "the items saved" });
  } finally {
    await app.close();
  }

  // The service holds every answer back: the workbench and its rows come from this device, and
  // the status bar still says it is loading.
  await service.call("POST", "/dev/faults", { faults: [{ path: "/v1/", delayMs: 15000, times: 100 }] });
  try {
    ({ app, ui } = await launch());
    await ui.shows(`tree-collection-${collectionId}`, SLOW);
    assert.equal(await answered(ui), 0);
    assert.equal(await ui.route(), workspaceRoute);
    assert.equal(await syncStatus(ui), "loading");
  } finally {
    await service.call("DELETE", "/dev/faults");
  }
  try {
    // Once the held answers come, the pull and the session's check go through as usual.
    await waitFor(ui.driver, async () => (await syncStatus(ui)) === "idle", { what: "Synced", timeoutMs: 45000 });
    assert.equal(await ui.driver.findElements({ css: '[data-testid="offline-banner"]' }).then((found) => found.length), 0);
  } finally {
    await app.close();
  }

  // The service can't be reached at all: the same workspace opens offline, from the device.
  await service.call("POST", "/dev/faults", { faults: [{ path: "/v1/", drop: true, times: 100 }] });
  try {
    ({ app, ui } = await launch());
    await ui.shows(`tree-collection-${collectionId}`, SLOW);
    await ui.shows("offline-banner");
    await waitFor(ui.driver, async () => (await syncStatus(ui)) === "offline", { what: "Offline" });
    assert.equal(await ui.route(), workspaceRoute);
  } finally {
    await service.call("DELETE", "/dev/faults");
    await app.stop();
  }
});

test("keys that GTK or WebKit could act on reach the page first", async () => {
  const { app, ui } = await launch();
  try {
    await inSyncedWorkbench(ui);
    // What reaches the page's window listener, in the capture phase as the workbench listens.
    await ui.driver.executeScript(`
      window.__keys = [];
      window.addEventListener("keydown", (e) => {
        if (e.key === "Control" || e.key === "Shift") return;
        // The physical key: with Shift, the web view names Tab "Unidentified".
        window.__keys.push((e.ctrlKey ? "ctrl+" : "") + (e.shiftKey ? "shift+" : "") + e.code);
        e.preventDefault();
      }, true);`);
    await pressKeys(app, "ctrl+Tab", "ctrl+shift+Tab", "ctrl+w", "ctrl+t", "ctrl+Tab", "x");
    await waitFor(ui.driver, async () => (await ui.driver.executeScript("return window.__keys.length;")) >= 6, { what: "the keys" });
    // Each one reached the page, and a prevented Ctrl+Tab left the focus in it for the next key.
    assert.deepEqual(await ui.driver.executeScript("return window.__keys;"), [
      "ctrl+Tab",
      "ctrl+shift+Tab",
      "ctrl+KeyW",
      "ctrl+KeyT",
      "ctrl+Tab",
      "KeyX",
    ]);
    // Ctrl+W left the window open, and Ctrl+comma, which the workbench handles, opens the settings.
    assert.ok((await windowInfo(app.display))?.viewable);
    await pressKeys(app, "ctrl+comma");
    await ui.shows("settings-dialog");
  } finally {
    await app.stop();
  }
});

test("screenshots of the workbench in both themes, at the default and the smallest window size", async () => {
  const { app, ui } = await launch();
  try {
    await inSyncedWorkbench(ui);
    const env = { ...process.env, DISPLAY: app.display };
    const resize = async (width, height) => {
      const window = await windowInfo(app.display);
      assert.equal(await runTool("xdotool", ["windowsize", "--sync", window.id, String(width), String(height)], env), 0);
      await waitFor(ui.driver, async () => (await ui.driver.executeScript("return window.innerWidth;")) === width, { what: `${width} px` });
    };
    for (const name of ["dark", "light"]) {
      await chooseTheme(ui, name);
      assert.equal(await ui.driver.executeScript("return document.documentElement.dataset.theme;"), name);
      await resize(1280, 800);
      await ui.screenshot(`workbench-${name}-1280x800`);
      await resize(1024, 640);
      await ui.screenshot(`workbench-${name}-1024x640`);
      await ui.click("statusbar-console");
      await ui.shows("console-drawer");
      await ui.screenshot(`workbench-${name}-1024x640-console`);
      await ui.click("statusbar-console");
    }
  } finally {
    await app.stop();
  }
});
