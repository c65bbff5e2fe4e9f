// Search and favourites in the real program against the real development service: the palette
// opens with the keyboard, finds the workspace's requests as the user types, moves with the
// arrows, opens the chosen one with Enter and closes with Escape; a starred request shows in the
// favourites panel. Screenshots of the palette and the panel in both themes at 1280 x 800. After a
// restart, the items read back from the device are found and open as before.

import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { Key } from "selenium-webdriver";
import { makeHome, waitFor } from "./support/app.mjs";
import { serviceForFile } from "./support/service.mjs";
import { launchWithService, pressKeys, signUpThroughScreens } from "./support/ui.mjs";

const SLOW = { timeoutMs: 30000 };

const home = makeHome();
const service = serviceForFile(home);

const ITEMS = [
  { type: "collection", payload: { name: "Shop" } },
  { type: "folder", parent: 0, payload: { name: "Accounts" } },
  { type: "request", parent: 1, payload: { name: "List users", method: "GET", url: "https://api.shop.test/v1/users" } },
  { type: "request", parent: 1, payload: { name: "Create user", method: "POST", url: "https://api.shop.test/v1/users" } },
  { type: "request", parent: 0, payload: { name: "Checkout", method: "POST", url: "https://api.shop.test/v1/checkout" } },
  { type: "collection", payload: { name: "Billing API" } },
  { type: "request", parent: 5, payload: { name: "Invoices for a user", method: "GET", url: "{{billing}}/users/:id/invoices" } },
];

/** The request the first test made and never opened, for the restart. */
let checkoutId;

test("the palette's keyboard, opening a result, and a starred request in the favourites panel", async () => {
  const { app, ui } = await launchWithService(home, service.url);
  const { driver } = ui;
  const selectedRow = () => driver.executeScript(`return document.querySelector('[role="option"][aria-selected="true"]')?.dataset.testid ?? null;`);
  const gone = (id) => waitFor(driver, async () => (await driver.findElements({ css: `[data-testid="${id}"]` })).length === 0, { what: `${id} gone` });
  try {
    // The sign-up screen loads on first use, and the sign-up steps type into it at once: load it first.
    await ui.shows("sign-in-screen", SLOW);
    await ui.click("signin-signup-link");
    await ui.shows("signup-first-name", SLOW);
    await driver.navigate().back();
    await signUpThroughScreens(ui, service, { email: `search-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "my encryption passphrase" });
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);
    const workspaceId = (await ui.route()).split("/").pop();
    await waitFor(driver, () => driver.executeScript("return Boolean(window.__vlWorkspace);"), { what: "the automation hook" });
    const ids = await driver.executeScript("return window.__vlWorkspace.create(arguments[0], arguments[1]);", workspaceId, ITEMS);
    const [, folder, listUsers, createUser, checkout, , invoices] = ids;
    checkoutId = checkout;

    // Opened with the keyboard, the input has the focus and the hint shows.
    await pressKeys(app, "ctrl+k");
    await ui.shows("search-palette");
    assert.equal(await ui.focusedTestId(), "search-input");
    await ui.shows("search-hint");

    await ui.typeAtFocus("user");
    await ui.shows(`search-result-${invoices}`);
    const shown = await driver.executeScript(`return [...document.querySelectorAll('[role="option"]')].map((row) => row.dataset.testid);`);
    assert.deepEqual(new Set(shown), new Set([listUsers, createUser, invoices].map((id) => `search-result-${id}`)));
    assert.equal(await selectedRow(), shown[0]);
    assert.match(await driver.executeScript(`return document.querySelector('[data-testid="${shown[0]}"] mark')?.textContent ?? "";`), /^user$/i);

    // Down twice, up once: the second row; down past the end stays on the last.
    const input = await ui.find("search-input");
    await input.sendKeys(Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_UP);
    assert.equal(await selectedRow(), shown[1]);
    await input.sendKeys(Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ARROW_DOWN);
    assert.equal(await selectedRow(), shown[2]);
    await input.sendKeys(Key.ARROW_UP, Key.ENTER);
    await gone("search-palette");
    const opened = shown[1].replace("search-result-", "");

    // The opened request is now the first of the recents; Escape closes the palette.
    await pressKeys(app, "ctrl+shift+k");
    await ui.shows("search-palette");
    const recent = await driver.executeScript(`return [...document.querySelectorAll('[role="group"][aria-label="Recent"] [role="option"]')].map((row) => row.dataset.testid);`);
    assert.deepEqual(recent, [`search-result-${opened}`]);
    await ui.typeAtFocus("method:post in:shop");
    await ui.shows(`search-result-${createUser}`);
    await (await ui.find("search-input")).sendKeys(Key.ESCAPE);
    await gone("search-palette");

    // Starred, the request shows in the favourites panel, marked as the open one when it is.
    await ui.click("rail-favourites");
    await ui.shows("favourites-empty");
    await driver.executeScript("return window.__vlWorkspace.toggleFavourite(arguments[0]);", opened);
    await driver.executeScript("return window.__vlWorkspace.toggleFavourite(arguments[0]);", folder);
    await ui.shows(`fav-row-${opened}`);
    assert.equal(await (await ui.find(`fav-row-${opened}`)).getAttribute("aria-current"), "true");
    assert.equal((await driver.findElements({ css: `[data-testid="fav-row-${folder}"]` })).length, 0, "folders are not listed");
    const other = [listUsers, createUser, invoices].find((id) => id !== opened);
    await driver.executeScript("return window.__vlWorkspace.toggleFavourite(arguments[0]);", other);
    await ui.shows(`fav-row-${other}`);

    const theme = async (name) => {
      await ui.click("header-account");
      await ui.click("header-settings");
      await ui.click("settings-nav-appearance");
      await ui.click(`settings-theme-${name}`);
      await ui.click("dialog-close");
      await gone("settings-dialog");
    };
    await ui.resize(1280, 800);
    for (const name of ["dark", "light"]) {
      await theme(name);
      await ui.screenshot(`favourites-${name}-1280x800`);
      await ui.click("header-search");
      await ui.shows("search-palette");
      await ui.screenshot(`search-recent-${name}-1280x800`);
      await ui.typeAtFocus("user");
      await ui.shows(`search-result-${invoices}`);
      await ui.screenshot(`search-${name}-1280x800`);
      await (await ui.find("search-input")).sendKeys(Key.ESCAPE);
      await gone("search-palette");
    }
    // The panel's own star takes the request out again.
    await ui.click(`fav-star-${other}`);
    await gone(`fav-row-${other}`);
    await ui.shows(`fav-row-${opened}`);
  } finally {
    await app.stop();
  }
});

test("after a restart, a request read back from the device is found by the palette and opens in a tab", async () => {
  assert.ok(checkoutId, "the items of the first test");
  const { app, ui } = await launchWithService(home, service.url);
  try {
    await ui.shows("workbench", SLOW);
    await waitFor(ui.driver, async () => (await ui.find("statusbar-sync").getAttribute("data-status")) === "idle", { what: "Synced" });
    await pressKeys(app, "ctrl+k");
    await ui.shows("search-palette");
    await ui.typeAtFocus("checkout");
    await ui.shows(`search-result-${checkoutId}`);
    assert.match(await ui.text(`search-result-${checkoutId}`), /Checkout/);
    await (await ui.find("search-input")).sendKeys(Key.ENTER);
    await ui.shows(`tab-${checkoutId}`);
    await ui.shows("request-url");
    assert.equal(await ui.value("request-url"), "https://api.shop.test/v1/checkout");
    assert.equal(await ui.text("request-method"), "POST");
  } finally {
    await app.stop();
  }
});
