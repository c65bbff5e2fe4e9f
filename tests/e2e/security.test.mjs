// The security settings in the real program against the development service: a new account turns
// on two-factor authentication from the settings dialog with a code of its own set-up key, and
// the next sign-in asks for a code. Screenshots of the account and security pages and of the
// two-factor set-up, in both themes, are kept for a look.

import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { Key } from "selenium-webdriver";
import { makeHome, waitFor } from "./support/app.mjs";
import { serviceForFile } from "./support/service.mjs";
import { totpCode } from "./support/totp.mjs";
import { launchWithService, testId } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "my encryption passphrase";
const SLOW = { timeoutMs: 30000 };
const THEMES = ["dark", "light"];

const home = makeHome();
const service = serviceForFile(home);
const email = `sec-${randomBytes(4).toString("hex")}@example.test`;

/** Draws the page in each theme (as the appearance page would set it) and keeps a screenshot of each. */
async function screenshotsInBothThemes(ui, name) {
  for (const theme of THEMES) {
    await ui.driver.executeScript(`document.documentElement.dataset.theme = arguments[0];`, theme);
    // Two frames, so the window shows the new colours before it is grabbed.
    await ui.driver.executeAsyncScript(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
    await ui.screenshot(`${name}-${theme}`);
  }
}

/**
 * A new account through the screens, waiting for each screen before typing into it (the shared
 * sign-up steps type into the sign-up screen as soon as its link is clicked, before it may show).
 */
async function signUp(ui) {
  await ui.shows("sign-in-screen");
  await ui.click("signin-signup-link");
  await ui.shows("sign-up-screen");
  await ui.type("signup-first-name", "Wren");
  await ui.type("signup-username", `u${randomBytes(4).toString("hex")}`);
  await ui.shows("username-available");
  await ui.type("signup-email", email);
  await ui.type("signup-password", PASSWORD);
  await ui.click("signup-submit");
  await ui.shows("verify-email-screen");
  const mailbox = await service.call("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`);
  await ui.code("verify-otp", mailbox.messages.at(-1).code);
  await ui.shows("encryption-setup");
  await ui.type("enc-passphrase", PASSPHRASE);
  await ui.type("enc-passphrase-confirm", PASSPHRASE);
  await ui.click("enc-continue");
  await ui.shows("enc-recovery-words", SLOW);
  const words = await ui.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid^="enc-recovery-word-"]')].map((w) => w.textContent.replace(/^\\s*\\d+\\.\\s*/, "").trim());`,
  );
  await ui.click("enc-recovery-ack");
  await ui.click("enc-recovery-continue");
  await ui.shows("enc-finish");
  // Three of the words are asked for.
  for (const [i, word] of words.entries()) {
    if ((await ui.driver.findElements(testId(`enc-confirm-${i + 1}`))).length > 0) await ui.type(`enc-confirm-${i + 1}`, word);
  }
  await ui.click("enc-finish");
}

async function openSettings(ui) {
  await ui.click("header-account");
  await ui.click("header-settings");
  await ui.shows("settings-dialog");
}

test("two-factor turned on from the settings is asked for at the next sign-in", async () => {
  const { app, ui } = await launchWithService(home, service.url);
  try {
    await signUp(ui);
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);
    await ui.resize(1280, 800);

    await openSettings(ui);
    await ui.shows("password-section");
    await screenshotsInBothThemes(ui, "settings-account");
    await ui.driver.executeScript(`const page = document.querySelector(".vl-settings-page"); page.scrollTop = page.scrollHeight;`);
    await screenshotsInBothThemes(ui, "settings-account-end");
    await ui.click("delete-account-open");
    await ui.shows("delete-account-dialog");
    assert.equal(await ui.enabled("delete-account-confirm"), false);
    await screenshotsInBothThemes(ui, "settings-delete-account");
    await ui.typeAtFocus(Key.ESCAPE);
    await waitFor(ui.driver, async () => (await ui.driver.findElements(testId("delete-account-dialog"))).length === 0, { what: "the question closed" });

    await ui.click("settings-nav-security");
    await ui.shows("tfa-section");
    assert.match(await ui.text("tfa-status"), /^Off · /);
    await ui.shows("sessions-list");
    assert.match(await ui.text("sessions-list"), /This device/);
    assert.equal(await ui.enabled("sessions-revoke-others"), false);
    await screenshotsInBothThemes(ui, "settings-security");

    await ui.click("tfa-enable");
    await ui.shows("tfa-qr");
    const secret = (await ui.text("tfa-secret")).trim();
    // The QR image is drawn, not left broken.
    const drawn = await ui.driver.executeScript(`const img = document.querySelector('[data-testid="tfa-qr"]'); return img.complete && img.naturalWidth > 0;`);
    assert.equal(drawn, true);
    await screenshotsInBothThemes(ui, "settings-two-factor-setup");

    await ui.code("tfa-code", totpCode(secret));
    await ui.shows("tfa-codes");
    const codes = await ui.driver.executeScript(`return [...document.querySelectorAll('[data-testid="tfa-codes"] li')].map((li) => li.textContent);`);
    assert.equal(codes.length, 10);
    for (const code of codes) assert.match(code, /^[a-z2-7]{4}-[a-z2-7]{4}$/);
    await screenshotsInBothThemes(ui, "settings-two-factor-codes");
    assert.equal(await ui.enabled("tfa-done"), false);
    await ui.click("tfa-saved");
    await ui.click("tfa-done");
    await waitFor(ui.driver, async () => /^On · /.test(await ui.text("tfa-status")), { what: "two-factor on" });
    await ui.shows("toast");
    assert.match(await ui.text("toast"), /Two-factor authentication is on/);

    // Out of the settings and signed out: the password alone no longer signs in.
    await ui.click("dialog-close");
    await waitFor(ui.driver, async () => (await ui.driver.findElements(testId("settings-dialog"))).length === 0, { what: "the settings closed" });
    await ui.click("header-account");
    await ui.click("header-signout");
    await ui.shows("sign-in-screen");
    await ui.type("signin-email", email);
    await ui.type("signin-password", PASSWORD);
    await ui.click("signin-submit");
    await ui.shows("mfa-screen");
    // The step that turned two-factor on is spent; the next one is accepted.
    await ui.code("mfa-code", totpCode(secret, Date.now() + 30000));
    await ui.shows("encryption-unlock", SLOW);
    await ui.type("unlock-passphrase", PASSPHRASE);
    await ui.click("unlock-submit");
    await ui.shows("workbench", SLOW);
  } finally {
    await app.stop();
  }
});
