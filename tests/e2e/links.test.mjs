// Shared-item links and updates in the real program against the development service: a
// velloran://open/ link handed over by a second launch while signed out waits through sign-in
// and unlock and then opens its workspace, and one to a workspace the user is not in is dropped
// with a notice; the About page and the update notice are photographed in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { makeHome, runProgram, waitFor } from "./support/app.mjs";
import { serviceForFile } from "./support/service.mjs";
import { launchWithService, signUpThroughScreens } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "a passphrase for links";
const SLOW = { timeoutMs: 30000 };
const home = makeHome();
const service = serviceForFile(home);

test("a shared-item link while signed out opens its workspace after sign-in; About and the update notice", async () => {
  const { app, ui } = await launchWithService(home, service.url);
  const { driver } = app;
  const theme = (name) => driver.executeScript(`document.documentElement.dataset.theme = arguments[0];`, name);
  const pendingLink = () => driver.executeScript(`return sessionStorage.getItem("vl.pendingLink");`);
  try {
    const email = `links-${randomBytes(4).toString("hex")}@example.test`;
    // The sign-up screen's code is read on first use: have it read before the shared steps type into it.
    await ui.shows("signin-signup-link", SLOW);
    await ui.click("signin-signup-link");
    await ui.shows("signup-first-name", SLOW);
    await driver.executeScript(`location.hash = "/sign-in";`);
    await signUpThroughScreens(ui, service, { email, password: PASSWORD, passphrase: PASSPHRASE });
    await ui.shows("onboarding-screen", SLOW);
    await ui.replace("onboarding-workspace-name", "Linked work");
    await ui.click("onboarding-workspace-submit");
    await waitFor(driver, async () => (await ui.route()).startsWith("/w/"), { what: "the new workspace", ...SLOW });
    const workspaceId = (await ui.route()).slice("/w/".length);

    // The first automatic check comes 10 s after start and answers that nothing is offered: it
    // must be over before the offer below, which it would otherwise take away.
    await waitFor(driver, () => driver.executeScript(`return window.__vlUpdates?.state().checkedAt != null;`), {
      what: "the first automatic check",
      ...SLOW,
    });

    // The About page, with a manual check (this build has no update key: nothing is offered).
    await ui.shows("header-account", SLOW);
    await ui.click("header-account");
    await ui.shows("header-settings");
    await ui.click("header-settings");
    await ui.shows("settings-dialog");
    await ui.click("settings-nav-about");
    await ui.shows("settings-about");
    await ui.shows("settings-check-updates");
    await waitFor(driver, async () => (await ui.text("settings-about-version")) === "0.11.4", { what: "the version" });
    await ui.click("settings-check-updates");
    await waitFor(driver, async () => (await ui.text("settings-update-status")).startsWith("You’re on the latest version. Last checked"), {
      what: "the check's answer",
    });
    for (const name of ["dark", "light"]) {
      await theme(name);
      await sleep(250);
      await ui.screenshot(`links-about-${name}`);
    }

    // The notice for an offer, then while it downloads.
    await driver.executeScript(`window.__vlUpdates.offer("0.12.0");`);
    await ui.shows("settings-install-update");
    assert.equal(await ui.text("settings-install-update"), "Restart to update to 0.12.0");
    await driver.actions().sendKeys("\uE00C").perform();
    await ui.shows("update-notice");
    assert.match(await ui.text("update-notice"), /Velloran 0\.12\.0 is available/);
    for (const name of ["dark", "light"]) {
      await theme(name);
      await sleep(150);
      await ui.screenshot(`links-update-notice-${name}`);
    }
    await ui.click("update-install");
    await driver.executeScript(`window.__vlUpdates.progress(3 * 1048576, 12.5 * 1048576);`);
    await waitFor(driver, async () => (await ui.text("update-progress")).startsWith("Downloading 3.0 MB of 12.5 MB"), { what: "progress" });
    for (const name of ["dark", "light"]) {
      await theme(name);
      await sleep(150);
      await ui.screenshot(`links-update-progress-${name}`);
    }
    await theme("dark");

    // Signed out, a second launch hands over a link to an item of the workspace.
    await ui.shows("update-progress");
    await ui.click("header-account");
    await ui.shows("header-signout");
    await ui.click("header-signout");
    await ui.shows("sign-in-screen", SLOW);
    const itemId = "0190a000-0000-7000-8000-00000000aa01";
    const handedOver = await runProgram([`velloran://open/${workspaceId}/${itemId}`], app.env);
    assert.equal(handedOver.code, 0, handedOver.stderr);
    await waitFor(driver, async () => JSON.parse((await pendingLink()) ?? "null")?.itemId === itemId, { what: "the pending link" });
    assert.deepEqual(JSON.parse(await pendingLink()), { workspaceId, itemId });
    assert.equal(await ui.route(), "/sign-in");

    // Sign-in, then unlock (signing out forgot the key), then the link's workspace.
    await ui.type("signin-email", email);
    await ui.type("signin-password", PASSWORD);
    await ui.click("signin-submit");
    await ui.shows("encryption-unlock", SLOW);
    assert.ok(await pendingLink(), "the link waits through sign-in");
    await ui.type("unlock-passphrase", PASSPHRASE);
    await ui.click("unlock-submit");
    await waitFor(driver, async () => (await ui.route()) === `/w/${workspaceId}`, { what: "the link's workspace", ...SLOW });
    await waitFor(driver, async () => (await pendingLink()) === null, { what: "the link used" });
    // The workbench looked for the item (none by that id here) and said so.
    await ui.shows("toast", SLOW);
    assert.match(await ui.text("toast"), /This link's item was deleted or you don't have access to it/);

    // A link to a workspace the user is not in, once the list this window holds is no longer
    // fresh (10 s): home asks for the list again, and only then drops the link, saying so.
    await sleep(10500);
    const elsewhere = `velloran://open/0190a000-0000-7000-8000-0000000000f1/${itemId}`;
    const refused = await runProgram([elsewhere], app.env);
    assert.equal(refused.code, 0, refused.stderr);
    const toasts = () => driver.executeScript(`return [...document.querySelectorAll('[data-testid="toast"]')].map((t) => t.textContent);`);
    await waitFor(driver, async () => (await toasts()).includes("You don't have access to the workspace this link points to"), {
      what: "the notice for the dropped link",
      ...SLOW,
    });
    assert.equal(await pendingLink(), null);
    assert.equal(await ui.route(), `/w/${workspaceId}`);
  } finally {
    await app.stop();
  }
});
