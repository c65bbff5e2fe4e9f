// Tabs and drafts in the real program against the development service: a new draft tab that was
// never typed into closes without a question, a draft with content and an unsaved edit of a saved
// request survive a restart (kept in the encrypted local store, not in the page's storage), a
// draft tab comes back after a run in which the local database could not be opened, and the
// unsaved-changes question for a saved collection; with screenshots of the tab bar, its menu, the
// question and the collection editor in both themes.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { once } from "node:events";
import { mkdirSync, readFileSync, readdirSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Key } from "selenium-webdriver";
import { makeHome, waitFor, windowInfo } from "./support/app.mjs";
import { startService } from "./support/service.mjs";
import { launchWithService, pressKeys, signUpThroughScreens, testId } from "./support/ui.mjs";

const SLOW = { timeoutMs: 30000 };
const SECRET_URL = "https://api.example.test/tabs-e2e-secret-path";

let service;
const home = makeHome();
const email = `tabs-${randomBytes(4).toString("hex")}@example.test`;
let ids = null;
let draftId = null;

before(async () => {
  service = await startService();
});
after(async () => {
  await service?.stop();
  home.remove();
});

const launch = () => launchWithService(home, service.url);

async function inSyncedWorkbench(ui) {
  await ui.shows("workbench", SLOW);
  await waitFor(ui.driver, async () => (await ui.find("statusbar-sync").getAttribute("data-status")) === "idle", { what: "Synced" });
  await waitFor(ui.driver, () => ui.driver.executeScript("return Boolean(window.__vlTabs);"), { what: "the automation hooks" });
  const workspaceId = (await ui.route()).replace(/^\/w\//, "");
  const userId = await ui.driver.executeScript(`return localStorage.getItem("vl.lastUser");`);
  return { workspaceId, userId };
}

/** A new request in a new collection, saved on the service, open in its tab: answers its id. */
async function openSavedRequest(ui, { workspaceId, userId }, collectionName, fields) {
  const id = await ui.driver.executeScript(
    `const [ws, user, name, fields] = arguments;
     const id = window.__vlTabs.createRequest(ws, user, window.__vlTabs.createCollection(ws, user, name), fields);
     window.__vlTabs.open(ws, user, id);
     return id;`,
    workspaceId,
    userId,
    collectionName,
    fields,
  );
  await ui.shows("request-url");
  await waitFor(ui.driver, async () => (await ui.find("statusbar-sync").getAttribute("data-status")) === "idle", { what: "the request saved" });
  return id;
}

const ctrl = (ui, key) => ui.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
const tabTitles = (ui) => ui.driver.executeScript(`return [...document.querySelectorAll('[role="tab"][data-testid^="tab-"]')].map((t) => t.title);`);
const activeTab = (ui) => ui.driver.executeScript(`return document.querySelector('[role="tab"][aria-selected="true"]')?.dataset.testid.slice(4) ?? null;`);
const gone = (ui, id) => waitFor(ui.driver, async () => (await ui.driver.findElements(testId(id))).length === 0, { what: `${id} gone` });

test("a new draft tab opens with Ctrl+T and, never typed into, closes without a question", async () => {
  const { app, ui } = await launch();
  try {
    // The sign-up screen loads on first use; under load it can come later than the form is filled.
    await ui.shows("sign-in-screen");
    await ui.click("signin-signup-link");
    await ui.shows("signup-first-name", SLOW);
    await ui.click("signup-signin-link");
    await signUpThroughScreens(ui, service, { email, password: "correct horse 1", passphrase: "my encryption passphrase" });
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    ids = await inSyncedWorkbench(ui);
    assert.match(await ui.text("workbench-empty"), /^No request open\s*Open a request from the sidebar, or press Ctrl\+T for a new one\.$/);
    await ctrl(ui, "t");
    await waitFor(ui.driver, async () => (await tabTitles(ui)).length === 1, { what: "a draft tab" });
    assert.deepEqual(await tabTitles(ui), ["Untitled Request"]);
    const id = await activeTab(ui);
    assert.match(id, /^draft:[0-9a-f-]{36}$/);
    assert.equal(await ui.find(`tab-${id}`).getAttribute("data-dirty"), "false");
    await ctrl(ui, "w");
    await gone(ui, `tab-${id}`);
    assert.equal((await ui.driver.findElements(testId("tab-unsaved-dialog"))).length, 0);
    await ui.shows("workbench-empty");
    // Closed as its user closes it: a program stopped as a crash stops it can lose the page's
    // storage, where the open list no longer names the draft, and the next test would find it open.
    await app.close();
  } finally {
    await app.stop();
  }
});

test("a draft with content survives a restart, and its content is not in the page's storage", async () => {
  assert.ok(ids, "the account of the first test");
  let { app, ui } = await launch();
  try {
    await inSyncedWorkbench(ui);
    await ui.click("tabs-new");
    await waitFor(ui.driver, async () => (await tabTitles(ui)).length === 1, { what: "a draft tab" }).catch(async (e) => {
      throw new Error(`${e.message}: ${JSON.stringify(await tabTitles(ui))} ${await ui.driver.executeScript("return document.body.innerText.slice(0, 400)")}`);
    });
    draftId = await activeTab(ui);
    await ui.driver.executeScript(`window.__vlTabs.editDraft(arguments[0], { url: arguments[1], method: "POST" }); return window.__vlTabs.flush();`, draftId, SECRET_URL);
    await waitFor(ui.driver, async () => (await ui.find(`tab-${draftId}`).getAttribute("data-dirty")) === "true", { what: "dirty" });
    const storage = await ui.driver.executeScript(`return JSON.stringify({ ...localStorage });`);
    assert.ok(!storage.includes("tabs-e2e-secret-path"), "the draft's URL is not in local storage");
    assert.ok(storage.includes(draftId), "the open list names the draft tab");
    await app.close();
    ({ app, ui } = await launch());
    await inSyncedWorkbench(ui);
    await ui.shows(`tab-${draftId}`, SLOW).catch(async (error) => {
      // What the page holds when the tab is missing: its open list and what the console says.
      await ui.driver.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys("c").keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
      const held = await ui.driver.executeScript(
        `return JSON.stringify({ storage: { ...localStorage }, tabs: [...document.querySelectorAll('[role="tab"]')].map((t) => t.dataset.testid), console: document.querySelector('[data-testid="console-drawer"]')?.textContent ?? null });`,
      );
      throw new Error(`${error.message}\n${held}`);
    });
    assert.equal(await ui.find(`tab-${draftId}`).getAttribute("data-dirty"), "true");
    assert.equal(await ui.find(`tab-${draftId}`).getAttribute("title"), "Untitled Request");
    assert.equal(await ui.driver.findElement({ css: `[data-testid="tab-${draftId}"] [data-method]` }).getAttribute("data-method"), "POST");
  } finally {
    await app.stop();
  }
});

/** Opens a new draft tab with the tab bar's button; answers its id. */
async function newDraftTab(ui) {
  const before = await activeTab(ui);
  await ui.click("tabs-new");
  await waitFor(ui.driver, async () => ((await activeTab(ui)) ?? before) !== before, { what: "a new draft tab" });
  return activeTab(ui);
}

test("an edit made just before the window is closed is there after a restart", async () => {
  assert.ok(ids, "the account of the first test");
  let { app, ui } = await launch();
  let draft;
  try {
    await inSyncedWorkbench(ui);
    draft = await newDraftTab(ui);
    // Inside the quiet time after which a typed edit is written, the window is closed; the
    // program must write the edit before it goes.
    await ui.driver.executeScript(`window.__vlTabs.editDraft(arguments[0], { method: "PATCH" });`, draft);
    await app.close();
  } finally {
    await app.stop();
  }
  ({ app, ui } = await launch());
  try {
    await inSyncedWorkbench(ui);
    await ui.shows(`tab-${draft}`, SLOW);
    assert.equal(await ui.driver.findElement({ css: `[data-testid="tab-${draft}"] [data-method]` }).getAttribute("data-method"), "PATCH");
  } finally {
    await app.stop();
  }
});

/** The program of the window, and the process of its web view that writes the page's storage. */
async function programAndStorageWriter(app) {
  const window = await windowInfo(app.display);
  assert.ok(window, "the program's window");
  const program = execFileSync("xdotool", ["getwindowpid", window.id], { env: { ...process.env, DISPLAY: app.display } }).toString().trim();
  const writer = execFileSync("pgrep", ["-P", program, "WebKitNetwork"]).toString().trim();
  assert.match(writer, /^\d+$/, "the web view's network process");
  return { program: Number(program), writer: Number(writer) };
}

const running = (pid) => {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
};

test("a tab opened just before the window is closed is there after a restart when the page's storage is slow to be written; the program ends after it", async () => {
  assert.ok(ids, "the account of the first test");
  let { app, ui } = await launch();
  let draft;
  try {
    await inSyncedWorkbench(ui);
    draft = await newDraftTab(ui);
    await ui.driver.executeScript(`return window.__vlTabs.flush();`);
    // The open list is in the page's storage, which the web view writes in a process of its own; a
    // busy machine holds that process up as the window closes, and the user's session may end as
    // soon as the program has (here, the test's session bus ends with it).
    const { program, writer } = await programAndStorageWriter(app);
    process.kill(writer, "SIGSTOP");
    let closing;
    try {
      closing = app.close();
      await waitFor(null, async () => !(await windowInfo(app.display))?.viewable, { what: "the window off the screen" });
      await sleep(2500);
      assert.ok(running(program), "the program waits for the page's storage to be written");
    } finally {
      process.kill(writer, "SIGCONT");
    }
    await closing;
  } finally {
    await app.stop();
  }
  ({ app, ui } = await launch());
  try {
    await inSyncedWorkbench(ui);
    await ui.shows(`tab-${draft}`, SLOW);
  } finally {
    await app.stop();
  }
});

/** Takes the write lock of the program's database from outside, as a busy disk holds a write up; answers its release. */
async function holdDatabaseWrites() {
  const [database] = readdirSync(home.env.XDG_DATA_HOME, { recursive: true }).filter((name) => String(name).endsWith("velloran.db"));
  assert.ok(database, "the program's database in the home");
  const holder = spawn("sqlite3", [join(home.env.XDG_DATA_HOME, String(database))], { stdio: ["pipe", "pipe", "inherit"] });
  let said = "";
  holder.stdout.on("data", (d) => (said += d));
  holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  await waitFor(null, () => said.includes("held"), { what: "the database's write lock" });
  return async () => {
    holder.stdin.end("COMMIT;\n");
    await once(holder, "exit");
  };
}

test("an edit the database takes seconds to write as the window closes is there after a restart; the window goes at once", async () => {
  assert.ok(ids, "the account of the first test");
  let { app, ui } = await launch();
  let draft;
  try {
    await inSyncedWorkbench(ui);
    draft = await newDraftTab(ui);
    await ui.driver.executeScript(`return window.__vlTabs.flush();`);
    const release = await holdDatabaseWrites();
    let closing;
    try {
      await ui.driver.executeScript(`window.__vlTabs.editDraft(arguments[0], { method: "PATCH" });`, draft);
      closing = app.close();
      // The program is still writing the edit, but its window is no longer there for the user.
      await waitFor(null, async () => !(await windowInfo(app.display))?.viewable, { what: "the window off the screen" });
      // Longer than a short wait for the page would allow.
      await sleep(2500);
    } finally {
      await release();
    }
    await closing;
  } finally {
    await app.stop();
  }
  ({ app, ui } = await launch());
  try {
    await inSyncedWorkbench(ui);
    await ui.shows(`tab-${draft}`, SLOW);
    assert.equal(await ui.driver.findElement({ css: `[data-testid="tab-${draft}"] [data-method]` }).getAttribute("data-method"), "PATCH");
  } finally {
    await app.stop();
  }
});

test("an edit of a saved request, not saved, is there after the window is closed and the program started again", async () => {
  assert.ok(ids, "the account of the first test");
  let { app, ui } = await launch();
  let requestId;
  try {
    requestId = await openSavedRequest(ui, await inSyncedWorkbench(ui), "Orders API", { name: "List orders", url: "https://api.example.test/orders" });
    await ui.type("request-url", "?status=open");
    await waitFor(ui.driver, async () => (await ui.find(`tab-${requestId}`).getAttribute("data-dirty")) === "true", { what: "dirty" });
    await app.close();
  } finally {
    await app.stop();
  }
  ({ app, ui } = await launch());
  try {
    await inSyncedWorkbench(ui);
    await ui.shows(`tab-${requestId}`, SLOW);
    await waitFor(ui.driver, async () => (await ui.find(`tab-${requestId}`).getAttribute("data-dirty")) === "true", { what: "still marked changed" });
    await ui.click(`tab-${requestId}`);
    await ui.shows("request-url");
    assert.equal(await ui.value("request-url"), "https://api.example.test/orders?status=open");
    assert.equal((await ui.driver.findElements(testId("request-conflict"))).length, 0);
  } finally {
    await app.stop();
  }
});

test("closing a changed collection asks; Cancel keeps it, Save stores the change and closes it", async () => {
  assert.ok(ids, "the account of the first test");
  const { app, ui } = await launch();
  try {
    const { workspaceId, userId } = await inSyncedWorkbench(ui);
    const collectionId = await ui.driver.executeScript(
      `const id = window.__vlTabs.createCollection(arguments[0], arguments[1], "Billing API"); window.__vlTabs.open(arguments[0], arguments[1], id); return id;`,
      workspaceId,
      userId,
    );
    await ui.shows(`container-editor-${collectionId}`);
    await ui.click("container-desc-toggle");
    await ui.type("container-desc-input", "Invoices and [payments](https://pay.example.test).");
    await waitFor(ui.driver, async () => (await ui.find(`tab-${collectionId}`).getAttribute("data-dirty")) === "true", { what: "dirty" });
    await ctrl(ui, "w");
    await ui.shows("tab-unsaved-dialog");
    assert.match(await ui.text("tab-unsaved-dialog"), /Do you want to save changes to “Billing API”\?/);
    await ui.click("tab-unsaved-cancel");
    await gone(ui, "tab-unsaved-dialog");
    assert.ok((await tabTitles(ui)).includes("Billing API"));
    await ui.click(`tab-close-${collectionId}`);
    await ui.shows("tab-unsaved-dialog");
    await ui.click("tab-unsaved-save");
    await gone(ui, `tab-${collectionId}`);
    await waitFor(ui.driver, async () => (await ui.find("statusbar-sync").getAttribute("data-status")) === "idle", { what: "saved" });
    await ui.driver.executeScript(`window.__vlTabs.open(arguments[0], arguments[1], arguments[2]);`, workspaceId, userId, collectionId);
    await ui.shows("container-desc-preview");
    assert.equal(await ui.text("container-desc-preview"), "Invoices and payments.");
    assert.equal(await ui.find(`tab-${collectionId}`).getAttribute("data-dirty"), "false");
  } finally {
    await app.stop();
  }
});

test("screenshots of the tab bar, its menu, the unsaved-changes question and the collection editor in both themes", async () => {
  assert.ok(ids && draftId, "the account and draft of the earlier tests");
  const { app, ui } = await launch();
  try {
    const { workspaceId, userId } = await inSyncedWorkbench(ui);
    await ui.resize(1280, 800);
    const collectionId = await ui.driver.executeScript(
      `const id = window.__vlTabs.createCollection(arguments[0], arguments[1], "Payments"); window.__vlTabs.open(arguments[0], arguments[1], id); return id;`,
      workspaceId,
      userId,
    );
    await ui.shows(`container-editor-${collectionId}`);
    await ui.click("container-desc-toggle");
    await ui.find("container-desc-input").sendKeys("# Payments", Key.ENTER, Key.ENTER, "Charges, refunds and **payouts**. See the [guide](https://docs.example.test).");
    await ui.click("container-desc-toggle");
    await ui.click("tabs-new");
    await ui.click("tabs-new");
    await waitFor(ui.driver, async () => (await tabTitles(ui)).length >= 4, { what: "four tabs" });
    for (const name of ["dark", "light"]) {
      // The settings shortcut: after the unsaved-changes dialog has been cancelled, the header's
      // account menu does not open to a WebDriver click (a fault still to find).
      await ui.driver.actions().keyDown(Key.CONTROL).sendKeys(",").keyUp(Key.CONTROL).perform();
      await ui.shows("settings-dialog");
      await ui.click("settings-nav-appearance");
      await ui.click(`settings-theme-${name}`);
      await ui.click("dialog-close");
      await gone(ui, "settings-dialog");
      await ui.click(`tab-${collectionId}`);
      await ui.shows("container-desc-preview");
      await ui.screenshot(`tabs-${name}-bar-and-collection`);
      // The scripts editor fills the pane down to its bottom, as in the request editor.
      await ui.click("container-tab-scripts");
      await ui.shows("scripts-editor-pre");
      const pane = await ui.rect(".vl-tab-editor");
      const editor = await ui.rect(".vl-scripts-editor");
      assert.ok(pane.bottom - editor.bottom <= 32 && editor.height > 400, `the scripts editor ends ${pane.bottom - editor.bottom} px above the pane's bottom`);
      await ui.screenshot(`tabs-${name}-collection-scripts`);
      for (const section of ["auth", "variables"]) {
        await ui.click(`container-tab-${section}`);
        await ui.screenshot(`tabs-${name}-collection-${section}`);
      }
      await ui.click("container-tab-overview");
      // The strip scrolls to the active tab; the draft's may be out of view beside it.
      const draftTab = ui.find(`tab-${draftId}`);
      await ui.driver.executeScript(`arguments[0].scrollIntoView({ block: "nearest", inline: "nearest" });`, draftTab);
      await ui.driver.actions().contextClick(draftTab).perform();
      await ui.shows("tab-menu-duplicate");
      await ui.screenshot(`tabs-${name}-menu`);
      await ui.driver.actions().sendKeys(Key.ESCAPE).perform();
      await gone(ui, "tab-menu-duplicate");
      await ui.click(`tab-close-${collectionId}`);
      await ui.shows("tab-unsaved-dialog");
      await ui.screenshot(`tabs-${name}-unsaved-dialog`);
      await ui.click("tab-unsaved-cancel");
      await gone(ui, "tab-unsaved-dialog");
    }
  } finally {
    await app.stop();
  }
});

/** Puts a folder in the place of the program's database, which then cannot be opened; answers the function that puts the database back. */
function databaseUnopenable() {
  const [database] = readdirSync(home.env.XDG_DATA_HOME, { recursive: true }).filter((name) => String(name).endsWith("velloran.db"));
  assert.ok(database, "the program's database in the home");
  const path = join(home.env.XDG_DATA_HOME, String(database));
  renameSync(path, `${path}.kept`);
  mkdirSync(path);
  return () => {
    rmSync(path, { recursive: true, force: true });
    renameSync(`${path}.kept`, path);
  };
}

test("a draft tab is back with its content once the local database opens again after a run without it", async () => {
  assert.ok(ids, "the account of the first test");
  let { app, ui } = await launch();
  let draft;
  try {
    await inSyncedWorkbench(ui);
    draft = await newDraftTab(ui);
    await ui.driver.executeScript(`window.__vlTabs.editDraft(arguments[0], { method: "PUT" }); return window.__vlTabs.flush();`, draft);
    await app.close();
  } finally {
    await app.stop();
  }
  const putBack = databaseUnopenable();
  try {
    ({ app, ui } = await launch());
    try {
      const { userId, workspaceId } = await inSyncedWorkbench(ui);
      await ui.shows("statusbar-local-data", SLOW);
      // Once the tabs have read what this run's store has, the open list still names the draft tab.
      await ui.driver.executeScript(`return window.__vlTabs.flush();`);
      const open = await ui.driver.executeScript(`return localStorage.getItem(arguments[0]);`, `vl.tabs.${userId}.${workspaceId}`);
      assert.ok(JSON.parse(open).openItemIds.includes(draft), `the open list names the draft tab: ${open}`);
      await app.close();
    } finally {
      await app.stop();
    }
  } finally {
    putBack();
  }
  ({ app, ui } = await launch());
  try {
    await inSyncedWorkbench(ui);
    await ui.shows(`tab-${draft}`, SLOW);
    assert.equal(await ui.driver.findElement({ css: `[data-testid="tab-${draft}"] [data-method]` }).getAttribute("data-method"), "PUT");
  } finally {
    await app.stop();
  }
});

test("a member made a viewer meanwhile: the refused save shows View only at once, and Ctrl+S then sends nothing", async () => {
  assert.ok(ids, "the account of the first test");
  const { app, ui } = await launch();
  try {
    const { workspaceId, userId } = await inSyncedWorkbench(ui);
    const requestId = await openSavedRequest(ui, { workspaceId, userId }, "Shared API", { name: "Health", url: "https://api.example.test/health" });

    // Elsewhere, the user hands the workspace to another member, who then makes the user a viewer.
    const device = (n) => ({ deviceId: `0190a000-0000-7000-8000-0000000000${n}`, name: "e2e", platform: "linux", appVersion: "0.0.0" });
    const mine = await service.call("POST", "/v1/auth/login", { email, password: "correct horse 1", device: device("d4") });
    const otherEmail = `tabs-owner-${randomBytes(3).toString("hex")}@example.test`;
    const publicKey = randomBytes(32).toString("base64");
    await service.call("POST", "/dev/users", { email: otherEmail, password: "correct horse 1", firstName: "Olga", lastName: "Owner", publicKey });
    const other = await service.call("POST", "/v1/auth/login", { email: otherEmail, password: "correct horse 1", device: device("d5") });
    const as = (session) => session.tokens.accessToken;
    const invite = await service.call("POST", `/v1/workspaces/${workspaceId}/invites`, { email: otherEmail, role: "admin" }, as(mine));
    await service.call("POST", `/v1/invites/${invite.id}/accept`, undefined, as(other));
    const grant = { userId: other.user.id, keyVersion: 1, sealedKey: randomBytes(80).toString("base64") };
    await service.call("POST", `/v1/workspaces/${workspaceId}/keys`, { grants: [grant] }, as(mine));
    await service.call("POST", `/v1/workspaces/${workspaceId}/transfer-ownership`, { userId: other.user.id }, as(mine));
    await service.call("PATCH", `/v1/workspaces/${workspaceId}/members/${userId}`, { role: "viewer" }, as(other));
    assert.equal((await ui.driver.findElements(testId("header-view-only"))).length, 0, "the window does not know yet");

    await ui.type("request-url", "/v2");
    await waitFor(ui.driver, async () => (await ui.find(`tab-${requestId}`).getAttribute("data-dirty")) === "true", { what: "dirty" });
    await pressKeys(app, "ctrl+s");
    await ui.shows("header-view-only");
    assert.equal(await ui.text("header-view-only"), "View only");
    const refusals = () => ui.driver.executeScript(`return [...document.querySelectorAll('[data-testid="toast"]')].filter((t) => t.textContent.startsWith("Couldn't save your change")).length;`);
    await waitFor(ui.driver, async () => (await refusals()) === 1, { what: "the refusal told once" });

    // Now a viewer: the save key sends nothing.
    await ui.type("request-url", "/v3");
    await pressKeys(app, "ctrl+s");
    await waitFor(ui.driver, async () => (await ui.find("statusbar-sync").getAttribute("data-status")) !== "saving", { what: "nothing being saved" });
    assert.equal(await refusals(), 1);
    const { items } = await service.call("GET", `/v1/workspaces/${workspaceId}/items?since=0`, undefined, as(mine));
    assert.equal(items.find((item) => item.id === requestId)?.version, 1, "the request was never changed on the service");
  } finally {
    await app.stop();
  }
});

test("a local database that cannot be opened: the window says edits and history are not kept, in both themes", async () => {
  assert.ok(ids, "the account of the first test");
  const putBack = databaseUnopenable();
  const { app, ui } = await launch();
  try {
    await inSyncedWorkbench(ui);
    await ui.shows("statusbar-local-data", SLOW);
    assert.equal(await ui.text("statusbar-local-data"), "Not kept on this device");
    assert.match(await ui.find("statusbar-local-data").getAttribute("aria-label"), /^Local database unavailable \(.+\): edits and history are not kept on this device this session\.$/);
    await ui.driver.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys("c").keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
    await ui.shows("console-drawer");
    assert.match(await ui.text("console-drawer"), /Local database unavailable \(.+\); offline data is off for this session\./);
    for (const name of ["dark", "light"]) {
      await ui.driver.executeScript(`document.documentElement.dataset.theme = arguments[0];`, name);
      await ui.screenshot(`tabs-${name}-local-data-off`);
    }
  } finally {
    await app.stop();
    putBack();
  }
});
