// The workspace header and settings in the real program against the development service: a
// signed-in owner with members, invitations and an invitation of their own; the menus and
// dialogs are photographed in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { Key } from "selenium-webdriver";
import { makeHome, waitFor } from "./support/app.mjs";
import { serviceForFile } from "./support/service.mjs";
import { launchWithService, testId } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "a long enough passphrase";
const home = makeHome();
const service = serviceForFile(home);
const call = (...args) => service.call(...args);

const b64 = (n) => randomBytes(n).toString("base64");
/** A user made through the development hooks, signed in, with key material: answers its token. */
async function member(firstName, lastName) {
  const email = `${firstName.toLowerCase().replace(/[^a-z]/g, "")}-${randomBytes(3).toString("hex")}@example.test`;
  await call("POST", "/dev/users", { email, password: PASSWORD, firstName, lastName, publicKey: b64(32) });
  const device = { deviceId: "0190a000-0000-7000-8000-0000000000d2", name: "e2e", platform: "linux", appVersion: "0.0.0" };
  const session = await call("POST", "/v1/auth/login", { email, password: PASSWORD, device });
  return { email, token: session.tokens.accessToken };
}

/** The shared helpers, and what this suite needs besides: waiting for an element to go, Escape, the theme. */
function withExtras(ui) {
  const { driver } = ui;
  return {
    ...ui,
    gone: (id) => waitFor(driver, async () => (await driver.findElements(testId(id))).length === 0, { what: `${id} gone` }),
    content: (id) => driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? "";`),
    async screenshot(name) {
      // Menus and dialogs fade in.
      await sleep(250);
      await ui.screenshot(name);
    },
    escape: () => driver.actions().sendKeys(Key.ESCAPE).perform(),
    theme: (theme) => driver.executeScript(`document.documentElement.dataset.theme = arguments[0];`, theme),
  };
}

test("the header menus and the workspace settings, in both themes", async () => {
  const email = `owner-${randomBytes(3).toString("hex")}@example.test`;
  await call("POST", "/dev/users", { email, password: PASSWORD, firstName: "Erin", lastName: "Owens" });
  const launched = await launchWithService(home, service.url);
  const { app } = launched;
  const ui = withExtras(launched.ui);
  try {
    await ui.shows("signin-email");
    await ui.type("signin-email", email);
    await ui.type("signin-password", PASSWORD);
    await ui.click("signin-submit");
    await ui.shows("enc-passphrase");
    await ui.type("enc-passphrase", PASSPHRASE);
    await ui.type("enc-passphrase-confirm", PASSPHRASE);
    await ui.click("enc-continue");
    await ui.shows("enc-recovery-words", 60000);
    const words = [];
    for (let n = 1; n <= 24; n++) words.push((await ui.text(`enc-recovery-word-${n}`)).replace(/^\s*\d+\.\s*/, "").trim());
    await ui.click("enc-recovery-ack");
    await ui.click("enc-recovery-continue");
    for (const n of [3, 11, 20]) await ui.type(`enc-confirm-${n}`, words[n - 1]);
    await ui.click("enc-finish");
    await ui.shows("onboarding-screen", 60000);
    await ui.screenshot("onboarding-dark");
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench");
    await ui.screenshot("workbench-dark");
    await waitFor(app.driver, async () => (await ui.content("header-workspace-switcher")).includes("My Workspace"), { what: "the name" });

    // Members, a pending invitation, and an invitation for the owner from someone else.
    const workspaceId = (await app.driver.getCurrentUrl()).replace(/^.*#\/w\//, "");
    const owner = await call("POST", "/v1/auth/login", {
      email,
      password: PASSWORD,
      device: { deviceId: "0190a000-0000-7000-8000-0000000000d3", name: "e2e", platform: "linux", appVersion: "0.0.0" },
    });
    for (const [first, last, role] of [["Ada", "Admin", "admin"], ["Ed", "Editor", "editor"], ["Vi", "Viewer", "viewer"]]) {
      const m = await member(first, last);
      const invite = await call("POST", `/v1/workspaces/${workspaceId}/invites`, { email: m.email, role }, owner.tokens.accessToken);
      await call("POST", `/v1/invites/${invite.id}/accept`, undefined, m.token);
    }
    await call("POST", `/v1/workspaces/${workspaceId}/invites`, { email: "someone@example.io", role: "viewer" }, owner.tokens.accessToken);
    // Her name carries a right-to-left override: "Olga \u202Egnp.exe" would read "Olga exe.png".
    const other = await member("Olga \u202Egnp.exe", "Other");
    const others = await call("POST", "/dev/workspaces", { ownerEmail: other.email });
    await call("POST", `/v1/workspaces/${others.workspaceId}/invites`, { email, role: "editor" }, other.token);
    // The invitations are asked for again when the window gets focus.
    await app.driver.executeScript(`window.dispatchEvent(new Event("blur")); window.dispatchEvent(new Event("focus"));`);
    await ui.shows("header-invites-badge");
    await ui.click("header-workspace-switcher");
    await ui.shows("header-workspace-settings");
    const invitation = await app.driver.executeScript(`return document.querySelector('[data-testid^="invite-row-"] .vl-invite-text').textContent;`);
    assert.match(invitation, /^Olga <U\+202E>gnp\.exe Other invited you as editor/);
    await ui.escape();
    await ui.gone("header-workspace-settings");

    for (const theme of ["dark", "light"]) {
      await ui.theme(theme);
      await ui.click("header-workspace-switcher");
      await ui.shows("header-workspace-settings");
      await ui.screenshot(`header-switcher-${theme}`);
      await ui.escape();
      await ui.gone("header-workspace-settings");

      await ui.click("header-account");
      await ui.shows("header-signout");
      await ui.screenshot(`header-account-${theme}`);
      await ui.escape();
      await ui.gone("header-signout");

      await ui.click("header-workspace-switcher");
      await ui.click("header-workspace-settings");
      await ui.shows("workspace-settings");
      await ui.screenshot(`settings-general-${theme}`);
      await ui.click("ws-tab-members");
      await sleep(500);
      await ui.screenshot(`settings-members-${theme}`);
      await ui.click("ws-tab-invites");
      await ui.shows("ws-invites");
      await sleep(300);
      await ui.screenshot(`settings-invites-${theme}`);
      await ui.click("ws-invite-open");
      await ui.shows("ws-invite-dialog");
      await ui.type("ws-invite-emails", "Ann@Example.io, bo@x, carl@example.io ");
      await ui.screenshot(`invite-dialog-${theme}`);
      await ui.escape();
      await ui.gone("ws-invite-dialog");
      await ui.click("ws-tab-general");
      await ui.click("ws-delete");
      await ui.shows("ws-delete-dialog");
      await ui.type("ws-delete-name", "My Work");
      await ui.screenshot(`delete-dialog-${theme}`);
      await ui.escape();
      await ui.gone("ws-delete-dialog");
      await ui.escape();
      await ui.gone("workspace-settings");
    }
  } finally {
    await app.stop();
  }
});
