// Keys and the pointer as a user has them, in the real window: xdotool presses keys and clicks on
// the X display, so what WebKit and the window do with real events is what is tested.
//   - Ctrl+Z and Ctrl+Shift+Z undo and redo typing in one-line fields (the URL field, a header
//     cell, a plain input), as in any desktop program.
//   - "Add request" clicked in the tree's menu leaves the focus in the new request's URL field, so
//     nothing typed at once is lost.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { By, Key } from "selenium-webdriver";
import { makeHome, waitFor, windowInfo } from "./support/app.mjs";
import { startService } from "./support/service.mjs";
import { launchWithService, pressKeys, runTool, signUpThroughScreens } from "./support/ui.mjs";

const SLOW = { timeoutMs: 30000 };
let service;
const home = makeHome();

before(async () => {
  service = await startService();
});
after(async () => {
  await service?.stop();
  home.remove();
});

/** Types the text on the X display into whatever has the focus. */
async function typeKeys(app, text) {
  const window = await windowInfo(app.display);
  const env = { ...process.env, DISPLAY: app.display };
  assert.equal(await runTool("xdotool", ["windowactivate", "--sync", window.id], env), 0);
  assert.equal(await runTool("xdotool", ["type", "--delay", "30", text], env), 0, text);
}

/** Moves the real pointer to the middle of the element and clicks it there. */
async function pointAndClick(app, selector) {
  const { driver } = app;
  const window = await windowInfo(app.display);
  const env = { ...process.env, DISPLAY: app.display };
  const box = await driver.executeScript(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`,
    selector,
  );
  const [x, y] = box.map(Math.round);
  assert.equal(await runTool("xdotool", ["mousemove", "--window", window.id, String(x), String(y)], env), 0);
  // The page sees the pointer arrive before the button goes down, as a hand would do it.
  await sleep(150);
  assert.equal(await runTool("xdotool", ["click", "1"], env), 0);
}

const valueOf = (driver, selector) => driver.executeScript(`return document.querySelector(arguments[0]).value;`, selector);

test("undo and redo keys, and the URL field of a request added from the tree's menu", async () => {
  const { app, ui } = await launchWithService(home, service.url);
  const { driver } = app;
  try {
    await signUpThroughScreens(ui, service, { email: `keys-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "my encryption passphrase" });
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);

    await ui.click("tabs-new");
    await ui.shows("request-editor");
    await ui.click("request-tab-headers");
    await ui.type("headers-key-0", "X-Note");
    await driver.executeScript(`const plain = document.createElement("input"); plain.id = "plain-input"; document.body.prepend(plain);`);

    for (const selector of ['[data-testid="request-url"]', '[data-testid="headers-value-0"]', "#plain-input"]) {
      await driver.executeScript(`document.querySelector(arguments[0]).focus();`, selector);
      await typeKeys(app, "http://a.test/one");
      await waitFor(driver, async () => (await valueOf(driver, selector)) === "http://a.test/one", { what: `${selector} typed` });
      await pressKeys(app, "ctrl+z");
      await waitFor(driver, async () => (await valueOf(driver, selector)) === "", { what: `${selector} undone` });
      await pressKeys(app, "ctrl+shift+z");
      await waitFor(driver, async () => (await valueOf(driver, selector)) === "http://a.test/one", { what: `${selector} redone` });
    }
    await driver.executeScript(`document.getElementById("plain-input").remove();`);

    // A collection, then "Add request" from its row's menu, both clicked with the pointer.
    await ui.shows("collections-empty", SLOW);
    await ui.click("collections-empty-create");
    await ui.shows("collections-new-name");
    await ui.type("collections-new-name", "Shop API");
    await ui.type("collections-new-name", Key.ENTER);
    const rowSelector = '[data-testid="collections-tree"] [role="treeitem"]';
    await waitFor(driver, async () => (await driver.findElements(By.css(rowSelector))).length === 1, { what: "the collection's row" });
    const shop = await driver.executeScript(`return document.querySelector(arguments[0]).dataset.treeRow;`, rowSelector);
    await pointAndClick(app, `[data-tree-row="${shop}"]`);
    await pointAndClick(app, `[data-testid="tree-menu-${shop}"]`);
    await ui.shows("menu-add-request");
    await pointAndClick(app, '[data-testid="menu-add-request"]');
    await waitFor(driver, async () => (await driver.findElements(By.css(rowSelector))).length === 2, { what: "the new request's row" });
    await ui.shows("request-url");
    await typeKeys(app, "http://typed.test/every-character");
    // The last keys may still be on their way: a moment for them, then the whole text is there or not.
    await waitFor(driver, async () => (await valueOf(driver, '[data-testid="request-url"]')) === "http://typed.test/every-character", { what: "the typed URL", timeoutMs: 5000 }).catch(() => undefined);
    assert.equal(await valueOf(driver, '[data-testid="request-url"]'), "http://typed.test/every-character");
  } finally {
    await app.stop();
  }
});
