// The collections tree in the real program against the development service: an owner builds a
// collection with folders and requests, renames inline and drags a request into a folder with
// real pointer events; a member in a second program sees the owner's changes and the owner sees
// the member's. The tree, its menus, a drag and the move dialog are photographed in both themes.
import assert from "node:assert/strict";
import { test } from "node:test";
import { randomBytes } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { Key, Origin } from "selenium-webdriver";
import { makeHome, waitFor } from "./support/app.mjs";
import { serviceForFile } from "./support/service.mjs";
import { launchWithService, signUpThroughScreens, testId } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "a long enough passphrase";
const SLOW = { timeoutMs: 60000 };
const ownerHome = makeHome();
const memberHome = makeHome();
const service = serviceForFile(ownerHome, memberHome);

const email = (who) => `${who}-${randomBytes(3).toString("hex")}@example.test`;
const device = { deviceId: "0190a000-0000-7000-8000-0000000000d7", name: "e2e", platform: "linux", appVersion: "0.0.0" };
const tokenOf = async (address) =>
  (await service.call("POST", "/v1/auth/login", { email: address, password: PASSWORD, device })).tokens.accessToken;

/** What the tree tests read and do beyond the shared helpers. */
function treeHelpers(ui) {
  const { driver } = ui;
  const rowsScript = `return [...document.querySelectorAll('[data-testid="collections-tree"] [role="treeitem"]')]
    .map((row) => ({ id: row.dataset.treeRow, name: row.querySelector('.vl-tree-name, input')?.textContent ?? "", level: Number(row.getAttribute("aria-level")) }));`;
  return {
    ...ui,
    rows: () => driver.executeScript(rowsScript),
    /** The rows' names, indented by level, as one text. */
    async outline() {
      return (await driver.executeScript(rowsScript)).map((r) => `${"  ".repeat(r.level - 1)}${r.name}`).join("\n");
    },
    async rowId(name) {
      const row = (await driver.executeScript(rowsScript)).find((r) => r.name === name);
      assert.ok(row, `a row named ${name}`);
      return row.id;
    },
    gone: (id) => waitFor(driver, async () => (await driver.findElements(testId(id))).length === 0, { what: `${id} gone` }),
    theme: (theme) => driver.executeScript(`document.documentElement.dataset.theme = arguments[0];`, theme),
    async shot(name) {
      // Menus and dialogs fade in.
      await sleep(250);
      await ui.screenshot(name);
    },
    /** Opens the row's menu from its "More actions" button. */
    async menu(id) {
      await driver.executeScript(`document.querySelector('[data-tree-row="${id}"]').scrollIntoView({ block: "nearest" });`);
      // Off the tree and back onto the row: its button shows while the pointer is over it.
      await driver.actions().move({ origin: ui.find("collections-refresh") }).move({ origin: ui.find(`tree-${await typeOf(id)}-${id}`) }).perform();
      await ui.click(`tree-menu-${id}`);
    },
  };
  async function typeOf(id) {
    return driver.executeScript(`return document.querySelector('[data-tree-row="${id}"]').dataset.testid.split("-")[1];`);
  }
}

/** Signs up through the screens, once the sign-up screen's code is loaded (it loads on first use). */
async function signUp(ui, address) {
  await ui.shows("sign-in-screen", SLOW);
  await ui.click("signin-signup-link");
  await ui.shows("signup-first-name");
  await ui.driver.navigate().back();
  await signUpThroughScreens(ui, service, { email: address, password: PASSWORD, passphrase: PASSPHRASE });
}

async function renameInline(t, id, name) {
  await t.shows(`tree-rename-${id}`);
  await t.replace(`tree-rename-${id}`, name);
  await t.type(`tree-rename-${id}`, Key.ENTER);
  await t.gone(`tree-rename-${id}`);
}

/** Presses on the row, moves in steps to the target row's height ratio, and leaves the button held. */
async function dragOnto(t, fromId, toTestId, ratio) {
  const { driver } = t;
  const from = await t.rect(`[data-tree-row="${fromId}"]`);
  const to = await t.rect(toTestId);
  const start = { x: Math.round(from.left + 40), y: Math.round(from.top + from.height / 2) };
  const end = { x: Math.round(to.left + 60), y: Math.round(to.top + to.height * ratio) };
  let actions = driver.actions().move({ origin: Origin.VIEWPORT, ...start }).press();
  for (let step = 1; step <= 8; step++) {
    const x = Math.round(start.x + ((end.x - start.x) * step) / 8);
    const y = Math.round(start.y + ((end.y - start.y) * step) / 8);
    actions = actions.move({ origin: Origin.VIEWPORT, x, y, duration: 30 });
  }
  await actions.perform();
}

test("owner and member build and see one collections tree", async () => {
  const ownerEmail = email("owner");
  const memberEmail = email("member");

  // The member signs up first, so that the owner's program finds a key to share with.
  const member = await launchWithService(memberHome, service.url);
  let owner = null;
  try {
    await signUp(member.ui, memberEmail);
    await member.ui.shows("onboarding-screen", SLOW);

    owner = await launchWithService(ownerHome, service.url);
    await signUp(owner.ui, ownerEmail);
    await owner.ui.shows("onboarding-screen", SLOW);
    await owner.ui.click("onboarding-workspace-submit");
    await owner.ui.shows("workbench", SLOW);
    const workspaceId = (await owner.ui.route()).replace(/^\/w\//, "");
    const invite = await service.call("POST", `/v1/workspaces/${workspaceId}/invites`, { email: memberEmail, role: "editor" }, await tokenOf(ownerEmail));
    await service.call("POST", `/v1/invites/${invite.id}/accept`, undefined, await tokenOf(memberEmail));

    const t = treeHelpers(owner.ui);
    await t.shows("collections-empty", SLOW);
    await t.click("collections-empty-create");
    await t.shows("collections-new-name");
    await t.replace("collections-new-name", "Shop API");
    await t.type("collections-new-name", Key.ENTER);
    const shop = await (async () => {
      await waitFor(t.driver, async () => (await t.rows()).some((r) => r.name === "Shop API"), { what: "the new collection" });
      return t.rowId("Shop API");
    })();

    // Two folders and two requests through the collection's menu; folders start renaming at once.
    for (const name of ["Orders", "Users"]) {
      await t.menu(shop);
      await t.click("menu-add-folder");
      const renaming = await t.driver.executeScript(`return document.querySelector('[data-testid^="tree-rename-"]')?.dataset.testid.slice(12);`);
      await renameInline(t, renaming, name);
    }
    for (let n = 0; n < 2; n++) {
      await t.menu(shop);
      await t.click("menu-add-request");
    }
    await waitFor(t.driver, async () => (await t.rows()).filter((r) => r.name === "New Request").length === 2, { what: "two requests" });
    const [first, second] = (await t.rows()).filter((r) => r.name === "New Request").map((r) => r.id);

    // Inline rename: double click on a request, and F2 on the other.
    await t.driver.actions().doubleClick(await t.find(`tree-request-${first}`)).perform();
    await renameInline(t, first, "List orders");
    await t.click(`tree-request-${second}`);
    await t.driver.actions().sendKeys(Key.F2).perform();
    await renameInline(t, second, "Get user");
    assert.equal(await t.outline(), ["Shop API", "  Orders", "  Users", "  List orders", "  Get user"].join("\n"));

    // Drag "Get user" into "Users" (the middle of a folder's row is inside), photographing the drag.
    const users = await t.rowId("Users");
    await dragOnto(t, second, `tree-folder-${users}`, 0.5);
    await waitFor(t.driver, async () => (await t.find(`tree-folder-${users}`).getAttribute("data-drop")) === "inside", { what: "inside marker" });
    await t.driver.actions().release().perform();
    await waitFor(t.driver, async () => (await t.outline()) === ["Shop API", "  Orders", "  Users", "    Get user", "  List orders"].join("\n"), {
      what: "the request inside Users",
    });

    // A folder may not stand at the top level: over the upper quarter of the collection, no drop.
    const orders = await t.rowId("Orders");
    await dragOnto(t, orders, `tree-collection-${shop}`, 0.1);
    await waitFor(t.driver, async () => (await t.find("collections-tree").getAttribute("class")).includes("vl-tree-no-drop"), { what: "no-drop" });
    await t.driver.actions().release().perform();
    assert.equal((await t.rows()).find((r) => r.id === orders).level, 2);

    // "Get user", the open tab, gets a URL, for copying it as a cURL command after the restart.
    await t.type("request-url", "http://127.0.0.1:9/users/1");
    await t.click("request-save");
    await waitFor(t.driver, async () => !(await t.enabled("request-save")), { what: "the saved URL" });

    // The member's program is let in once the owner's has shared the key (it does when the workbench opens).
    await owner.app.stop();
    owner = await launchWithService(ownerHome, service.url);
    const o = treeHelpers(owner.ui);
    await o.shows("collections-tree", SLOW);
    // The first "Copy as cURL" after a start reaches the clipboard: it is written within the click.
    await waitFor(o.driver, async () => (await o.rows()).some((r) => r.name === "Users"), { what: "the Users folder" });
    if (!(await o.rows()).some((r) => r.name === "Get user")) await o.click(`tree-folder-${users}`);
    await waitFor(o.driver, async () => (await o.rows()).some((r) => r.name === "Get user"), { what: "the Get user row" });
    await o.menu(await o.rowId("Get user"));
    await o.click("menu-copy-curl");
    const toasts = () => o.driver.executeScript(`return [...document.querySelectorAll('[data-testid="toast"]')].map((t) => t.textContent).join(" | ");`);
    await waitFor(o.driver, async () => /cURL command copied|Couldn't copy/.test(await toasts()), { what: "the copy's toast" });
    assert.match(await toasts(), /cURL command copied/);
    const m = treeHelpers(member.ui);
    // The member's program learns of the workspace when it asks for its list anew, as a restart does.
    // The route is set without the old page following it (it would go home at once): the reloaded page opens there.
    await member.app.driver.executeScript(`history.replaceState(history.state, "", arguments[0]); location.reload();`, `#/w/${workspaceId}`);
    await m.shows("collections-tree", SLOW).catch(async (error) => {
      const seen = await m.driver.executeScript(`return location.hash + " " + [...document.querySelectorAll("[data-testid]")].slice(0, 12).map((e) => e.dataset.testid).join(",");`);
      throw new Error(`${error.message}; the member's program shows ${seen}`);
    });
    await m.click(`tree-collection-${shop}`);
    await waitFor(m.driver, async () => (await m.outline()).startsWith(["Shop API", "  Orders", "  Users"].join("\n")), { what: "the owner's tree" });

    // Each sees the other's change after a refresh.
    await m.menu(orders);
    await m.click("menu-rename");
    await renameInline(m, orders, "Orders v2");
    await waitFor(
      o.driver,
      async () => {
        await o.click("collections-refresh");
        return (await o.rows()).some((r) => r.name === "Orders v2");
      },
      { what: "the member's rename", timeoutMs: 30000 },
    );
    await o.menu(shop);
    await o.click("menu-add-request");
    await waitFor(
      m.driver,
      async () => {
        await m.click("collections-refresh");
        return (await m.rows()).some((r) => r.name === "New Request");
      },
      { what: "the owner's new request", timeoutMs: 30000 },
    );

    // Photographs at 1280 x 800: the tree, its menus and the move dialog, in both themes.
    await o.resize(1280, 800);
    for (const theme of ["dark", "light"]) {
      await o.theme(theme);
      await o.click(`tree-collection-${shop}`);
      await o.shot(`tree-${theme}`);
      // A drag in progress, left with Escape.
      await dragOnto(o, await o.rowId("List orders"), `tree-folder-${users}`, 0.5);
      await waitFor(o.driver, async () => (await o.find(`tree-folder-${users}`).getAttribute("data-drop")) === "inside", { what: "inside marker" });
      await o.shot(`tree-drag-${theme}`);
      await o.driver.actions().sendKeys(Key.ESCAPE).perform();
      await o.driver.actions().release().perform();
      await o.menu(shop);
      await o.shows("menu-add-folder");
      await o.shot(`tree-menu-collection-${theme}`);
      await o.driver.actions().sendKeys(Key.ESCAPE).perform();
      const listOrders = await o.rowId("List orders");
      await o.menu(listOrders);
      await o.shows("menu-copy-curl");
      await o.shot(`tree-menu-request-${theme}`);
      await o.click("menu-move");
      await o.shows("move-dialog");
      await o.shot(`move-dialog-${theme}`);
      await o.driver.actions().sendKeys(Key.ESCAPE).perform();
      await o.gone("move-dialog");
      await o.menu(listOrders);
      await o.click("menu-delete");
      await o.shows("tree-delete-confirm");
      await o.shot(`tree-delete-${theme}`);
      await o.click("tree-delete-confirm-cancel");
      await o.gone("tree-delete-confirm");
    }
  } finally {
    await owner?.app.stop();
    await member.app.stop();
  }
});
