// Keys and the pointer as a user has them, in the real window: xdotool presses keys and clicks on
// the X display, so what WebKit and the window do with real events is what is tested.
//   - Ctrl+Z and Ctrl+Shift+Z undo and redo typing in one-line fields (the URL field, a header
//     cell, a plain input), as in any desktop program.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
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

const valueOf = (driver, selector) => driver.executeScript(`return document.querySelector(arguments[0]).value;`, selector);

test("undo and redo keys in one-line fields", async () => {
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

  } finally {
    await app.stop();
  }
});
