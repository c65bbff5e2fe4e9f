// Sync between two members in the real program against the development service: an edit made
// offline meets another member's edit of the same request, and reaches its user as a conflict
// after a restart although no tab of the request was open; "Keep mine" puts it on the service.
import assert from "node:assert/strict";
import { test } from "node:test";
import { randomBytes } from "node:crypto";
import { Key } from "selenium-webdriver";
import { makeHome, waitFor } from "./support/app.mjs";
import { serviceForFile } from "./support/service.mjs";
import { launchWithService, signUpThroughScreens } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "a long enough passphrase";
const SLOW = { timeoutMs: 60000 };
const ownerHome = makeHome();
const memberHome = makeHome();
const service = serviceForFile(ownerHome, memberHome);

const email = (who) => `${who}-${randomBytes(3).toString("hex")}@example.test`;
const device = { deviceId: "0190a000-0000-7000-8000-0000000000d8", name: "e2e", platform: "linux", appVersion: "0.0.0" };
const tokenOf = async (address) =>
  (await service.call("POST", "/v1/auth/login", { email: address, password: PASSWORD, device })).tokens.accessToken;

const syncStatus = (ui) => ui.find("statusbar-sync").getAttribute("data-status");
const synced = (ui) => waitFor(ui.driver, async () => (await syncStatus(ui)) === "idle", { what: "Synced", timeoutMs: 30000 });
const ctrl = (ui, key) => ui.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
const userIdOf = (ui) => ui.driver.executeScript(`return localStorage.getItem("vl.lastUser");`);
const openTab = async (ui, workspaceId, id) =>
  ui.driver.executeScript(`window.__vlTabs.open(arguments[0], arguments[1], arguments[2]);`, workspaceId, await userIdOf(ui), id);

/** Types a new URL into the open request with the keyboard and saves it with Ctrl+S. */
async function editUrl(ui, url) {
  await ui.click("request-url");
  await ui.replace("request-url", url);
  await ctrl(ui, "s");
}

async function signUp(ui, address) {
  await ui.shows("sign-in-screen", SLOW);
  await ui.click("signin-signup-link");
  await ui.shows("signup-first-name");
  await ui.driver.navigate().back();
  await signUpThroughScreens(ui, service, { email: address, password: PASSWORD, passphrase: PASSPHRASE });
  await ui.shows("onboarding-screen", SLOW);
}

test("an offline edit of a request another member changed comes back as a conflict, and Keep mine keeps it", async () => {
  const ownerEmail = email("owner");
  const memberEmail = email("member");
  const mine = "https://api.example.test/orders?edited=offline";
  const theirs = "https://api.example.test/orders?edited=online";

  // The member signs up first, so that the owner's program finds a key to share with.
  const member = await launchWithService(memberHome, service.url);
  let owner = null;
  try {
    await signUp(member.ui, memberEmail);
    owner = await launchWithService(ownerHome, service.url);
    await signUp(owner.ui, ownerEmail);
    await owner.ui.click("onboarding-workspace-submit");
    await owner.ui.shows("workbench", SLOW);
    const workspaceId = (await owner.ui.route()).replace(/^\/w\//, "");
    const invite = await service.call("POST", `/v1/workspaces/${workspaceId}/invites`, { email: memberEmail, role: "editor" }, await tokenOf(ownerEmail));
    await service.call("POST", `/v1/invites/${invite.id}/accept`, undefined, await tokenOf(memberEmail));
    await synced(owner.ui);
    const [, requestId] = await owner.ui.driver.executeScript(
      `return window.__vlWorkspace.create(arguments[0], [
         { type: "collection", payload: { name: "Shop API" } },
         { type: "request", parent: 0, payload: { name: "List orders", method: "GET", url: "https://api.example.test/orders" } },
       ]);`,
      workspaceId,
    );

    // The owner's program shares the key when the workbench opens again; the member's learns of
    // the workspace when it reads its list anew.
    await owner.app.close();
    owner = await launchWithService(ownerHome, service.url);
    await owner.ui.shows("collections-tree", SLOW);
    await synced(owner.ui);
    // The route is set without the old page following it (it would go home at once): the reloaded page opens there.
    await member.ui.driver.executeScript(`history.replaceState(history.state, "", arguments[0]); location.reload();`, `#/w/${workspaceId}`);
    await member.ui.shows("collections-tree", SLOW);
    await synced(member.ui);

    // The owner's program loses the service for the workspace's items: the edit is saved, queued
    // and the tab closed; then the window is closed.
    await service.call("POST", "/dev/faults", { faults: [{ path: `/v1/workspaces/${workspaceId}/items`, drop: true, times: 100 }] });
    await openTab(owner.ui, workspaceId, requestId);
    await owner.ui.shows("request-url");
    await editUrl(owner.ui, mine);
    await waitFor(owner.ui.driver, async () => (await syncStatus(owner.ui)) === "offline", { what: "Offline" });
    await ctrl(owner.ui, "w");
    await waitFor(owner.ui.driver, async () => (await owner.ui.driver.findElements({ css: `[data-testid="tab-${requestId}"]` })).length === 0, {
      what: "the tab closed",
    });
    await owner.app.close();
    owner = null;
    await service.call("DELETE", "/dev/faults");

    // Meanwhile the member changes the same request.
    await openTab(member.ui, workspaceId, requestId);
    await member.ui.shows("request-url");
    await editUrl(member.ui, theirs);
    await synced(member.ui);

    // Back online, the owner is shown the conflict in the request's tab, with the owner's version.
    owner = await launchWithService(ownerHome, service.url);
    await owner.ui.shows("request-conflict", SLOW);
    assert.equal(await owner.ui.value("request-url"), mine);
    for (const theme of ["dark", "light"]) {
      await owner.ui.driver.executeScript(`document.documentElement.dataset.theme = arguments[0];`, theme);
      await owner.ui.screenshot(`sync-conflict-${theme}`);
    }
    await owner.ui.click("request-conflict-keep");
    await synced(owner.ui);
    await waitFor(owner.ui.driver, async () => (await owner.ui.driver.findElements({ css: '[data-testid="request-conflict"]' })).length === 0, {
      what: "the banner gone",
    });

    // The member's program pulls on focus and shows the owner's version.
    await waitFor(
      member.ui.driver,
      async () => {
        await member.ui.driver.executeScript(`window.dispatchEvent(new Event("blur")); window.dispatchEvent(new Event("focus"));`);
        return (await member.ui.value("request-url")) === mine;
      },
      { what: "the owner's version at the member's", timeoutMs: 30000 },
    );
  } finally {
    await owner?.app.stop();
    await member.app.stop();
  }
});
