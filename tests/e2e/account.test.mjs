// A new account in the real program against the real development service on a port of its own:
// sign-up with the mailed code, encryption set-up, sign-out, sign-in with an authenticator code,
// unlock, a restart that needs no passphrase, recovery with the words, the settings dialog, and
// browser sign-in through a velloran:// link handed over by a second launch (and without any
// browser to open). Where only the real window can tell, the screens' geometry and focus are
// checked too.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { launchApp, makeHome, runProgram, waitFor } from "./support/app.mjs";
import { startService } from "./support/service.mjs";
import { launchWithService, on, testId } from "./support/ui.mjs";
import { installRecordingBrowser } from "./support/recordingBrowser.mjs";
import { totpCode } from "./support/totp.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "my encryption passphrase";
const NEW_PASSPHRASE = "a passphrase after recovery";
const SLOW = { timeoutMs: 30000 };

let service;
let serviceUrl;
const home = makeHome();
// A second home, without the stand-in browser.
const bare = makeHome();
const openedPages = join(home.root, "opened-pages.txt");
const email = `e2e-${randomBytes(4).toString("hex")}@example.test`;
const username = `e2e${randomBytes(3).toString("hex")}`;

const call = (...args) => service.call(...args);

/** Turns on the authenticator app for the user, as the account settings would; answers the secret and recovery codes. */
async function enableTotp() {
  const device = { deviceId: "0190a000-0000-7000-8000-0000000000d1", name: "e2e", platform: "linux", appVersion: "0.0.0" };
  const session = await call("POST", "/v1/auth/login", { email, password: PASSWORD, device });
  const token = session.tokens.accessToken;
  const { secret } = await call("POST", "/v1/me/mfa/totp/setup", undefined, token);
  const { recoveryCodes } = await call("POST", "/v1/me/mfa/totp/enable", { code: totpCode(secret) }, token);
  return { secret, recoveryCodes };
}

const launch = () => launchWithService(home, serviceUrl);

const WINDOW_SIZES = [
  [1280, 800],
  [1024, 640],
];

/** Opens the settings dialog from the workbench's account menu. */
async function openSettings(ui) {
  await ui.click("header-account");
  await ui.click("header-settings");
  await ui.shows("settings-dialog");
}

async function signOutFromOnboarding(ui) {
  await ui.click("onboarding-signout");
  await ui.shows("sign-in-screen");
}

async function signInWithPassword(ui) {
  await ui.shows("signin-email");
  await ui.type("signin-email", email);
  await ui.type("signin-password", PASSWORD);
  await ui.click("signin-submit");
  await ui.shows("mfa-screen");
}

/** Signs in with the password and a two-factor recovery code; a signed-out key leads to unlock. */
async function signInWithRecoveryCode(ui, code) {
  await signInWithPassword(ui);
  await ui.click("mfa-use-recovery");
  await ui.type("mfa-recovery", code);
  await ui.click("mfa-submit");
  await ui.shows("encryption-unlock");
}

before(async () => {
  service = await startService();
  serviceUrl = service.url;
  installRecordingBrowser(home);
});

after(async () => {
  await service?.stop();
  home.remove();
  bare.remove();
});

let recoveryWords;
let totp;

test("sign up, confirm the e-mail and set up encryption", async () => {
  const { app, ui } = await launch();
  try {
    await ui.shows("sign-in-screen");
    await ui.click("signin-signup-link");
    await ui.shows("sign-up-screen");
    for (const [width, height] of WINDOW_SIZES) {
      await ui.resize(width, height);
      const card = await ui.rect("[data-testid=sign-up-screen] .vl-card");
      const lastName = await ui.rect("signup-last-name");
      assert.ok(lastName.right <= card.right - 32, `Last name ends at ${lastName.right}, the card's inside at ${card.right - 32} (${width} x ${height})`);
      // Nothing of the page is out of reach above the window.
      assert.ok((await ui.rect("[data-testid=sign-up-screen] .vl-brand")).top >= 0, `the brand is above the window (${width} x ${height})`);
    }
    await ui.type("signup-first-name", "Erin");
    // The card stays where it is while the note under the username changes.
    const cardBefore = await ui.rect("[data-testid=sign-up-screen] .vl-card");
    await ui.type("signup-username", username);
    await ui.shows("username-available");
    assert.deepEqual(await ui.rect("[data-testid=sign-up-screen] .vl-card"), cardBefore);
    await ui.type("signup-email", email);
    await ui.type("signup-password", PASSWORD);
    await ui.click("signup-submit");
    await ui.shows("verify-email-screen");

    const mailbox = await call("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`);
    const code = mailbox.messages.at(-1).code;
    await ui.code("verify-otp", code === "000000" ? "111111" : "000000");
    await ui.shows("verify-error");
    // The refused code is cleared and the next one is typed straight away, from the first box.
    await waitFor(ui.driver, async () => (await ui.focusedTestId()) === "verify-otp-digit-0", { what: "the first code box focused" });
    for (const digit of code) await ui.typeAtFocus(digit);
    await ui.shows("encryption-setup");
    assert.equal(await ui.route(), "/encryption/setup");

    await ui.type("enc-passphrase", PASSWORD);
    await ui.type("enc-passphrase-confirm", PASSWORD);
    const differs = await ui.driver.findElement(By.css('[data-testid="enc-passphrase-rules"] [data-rule="differs"]'));
    assert.equal(await differs.getAttribute("data-met"), "false");
    assert.equal(await ui.enabled("enc-continue"), false);
    await ui.screenshot("encryption-setup-passphrase");

    await ui.replace("enc-passphrase", PASSPHRASE);
    await ui.replace("enc-passphrase-confirm", PASSPHRASE);
    assert.equal(await ui.value("enc-passphrase"), PASSPHRASE);
    await ui.click("enc-continue");

    await ui.shows("enc-recovery-words", SLOW);
    recoveryWords = [];
    for (let n = 1; n <= 24; n++) recoveryWords.push((await ui.text(`enc-recovery-word-${n}`)).replace(/^\s*\d+\.\s*/, "").trim());
    assert.equal(new Set(recoveryWords).size > 1, true);
    await ui.screenshot("encryption-setup-words");
    assert.equal(await ui.enabled("enc-recovery-continue"), false);
    await ui.click("enc-recovery-ack");
    await ui.click("enc-recovery-continue");

    await ui.shows("enc-confirm-3");
    assert.equal(await ui.focusedTestId(), "enc-confirm-3");
    await ui.type("enc-confirm-3", recoveryWords[2]);
    await ui.type("enc-confirm-11", ` ${recoveryWords[10].toUpperCase()} `);
    await ui.type("enc-confirm-20", "wrong");
    await ui.click("enc-finish");
    await waitFor(ui.driver, async () => (await ui.driver.getPageSource()).includes("That word doesn't match your Recovery Key."), {
      what: "the mismatch",
    });
    await ui.replace("enc-confirm-20", recoveryWords[19]);
    await ui.screenshot("encryption-setup-confirm");
    await ui.click("enc-finish");
    await ui.shows("onboarding-screen", SLOW);
  } finally {
    await app.stop();
  }
});

test("after a restart the account opens without the passphrase; sign-in with an authenticator code, then unlock", async () => {
  totp = await enableTotp();
  let { app, ui } = await launch();
  try {
    await ui.shows("onboarding-screen");
    await signOutFromOnboarding(ui);

    await signInWithPassword(ui);
    // The code of the next 30-second step: the one that turned the app on is spent.
    await ui.code("mfa-code", totpCode(totp.secret, Date.now() + 30000));
    await ui.shows("encryption-unlock");
    await ui.screenshot("encryption-unlock");

    await ui.type("unlock-passphrase", "not my passphrase");
    await ui.click("unlock-submit");
    await ui.shows("unlock-error", SLOW);
    assert.equal(await ui.text("unlock-error"), "That passphrase is incorrect.");
    assert.equal(await ui.value("unlock-passphrase"), "");
    await ui.screenshot("encryption-unlock-wrong");

    await ui.type("unlock-passphrase", PASSPHRASE);
    await ui.click("unlock-submit");
    await ui.shows("onboarding-screen", SLOW);
  } finally {
    await app.stop();
  }

  ({ app, ui } = await launch());
  try {
    await ui.shows("onboarding-screen");
    assert.equal(await ui.route(), "/onboarding/workspace");
  } finally {
    await app.stop();
  }
});

/**
 * Puts the text on the clipboard with the web view's own copy (from a text area made for it and
 * removed again) and pastes it into the box with Ctrl+V, as a user does.
 */
async function pasteInto(ui, id, text) {
  const { driver } = ui;
  const source = await driver.executeScript(
    `const area = document.createElement("textarea");
     area.value = arguments[0];
     document.body.append(area);
     area.focus();
     area.select();
     return area;`,
    text,
  );
  await driver.actions().keyDown(Key.CONTROL).sendKeys("c").keyUp(Key.CONTROL).perform();
  await driver.executeScript("arguments[0].remove();", source);
  await ui.click(id);
  await driver.actions().keyDown(Key.CONTROL).sendKeys("v").keyUp(Key.CONTROL).perform();
}

test("recovers with the 24 words and a new passphrase", async () => {
  const { app, ui } = await launch();
  try {
    await ui.shows("onboarding-screen");
    await signOutFromOnboarding(ui);
    await signInWithRecoveryCode(ui, totp.recoveryCodes[0]);
    await ui.click("unlock-use-recovery");
    await ui.shows("encryption-recover");

    // Typed with blanks between them, the words go one to a box.
    await ui.type("recover-word-1", recoveryWords.slice(0, 12).join(" "));
    const typed = [];
    for (let n = 1; n <= 13; n++) typed.push(await ui.value(`recover-word-${n}`));
    assert.deepEqual(typed, [...recoveryWords.slice(0, 12), ""]);

    // A paste of all the words into one box fills them all.
    await pasteInto(ui, "recover-word-5", recoveryWords.join("\n"));
    const filled = [];
    for (let n = 1; n <= 24; n++) filled.push(await ui.value(`recover-word-${n}`));
    assert.deepEqual(filled, recoveryWords);
    await ui.screenshot("encryption-recover");
    await ui.click("recover-continue");

    await ui.shows("recover-passphrase", SLOW);
    await ui.type("recover-passphrase", NEW_PASSPHRASE);
    await ui.type("recover-passphrase-confirm", NEW_PASSPHRASE);
    await ui.click("recover-finish");
    await ui.shows("onboarding-screen", SLOW);

    // The new passphrase is the one that unlocks from now on.
    await signOutFromOnboarding(ui);
    await signInWithRecoveryCode(ui, totp.recoveryCodes[1]);
    await ui.type("unlock-passphrase", PASSPHRASE);
    await ui.click("unlock-submit");
    await ui.shows("unlock-error", SLOW);
    await ui.type("unlock-passphrase", NEW_PASSPHRASE);
    await ui.click("unlock-submit");
    await ui.shows("onboarding-screen", SLOW);
  } finally {
    await app.stop();
  }
});

test("the settings dialog keeps one height on every page, sits on whole pixels and closes on one Escape", async () => {
  const { app, ui } = await launch();
  try {
    await ui.shows("onboarding-screen");
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);
    await openSettings(ui);
    const pages = ["account", "appearance", "requests", "security", "encryption", "about"];
    for (const [width, height] of WINDOW_SIZES) {
      await ui.resize(width, height);
      const seen = new Set();
      for (const page of pages) {
        await ui.click(`settings-nav-${page}`);
        const dialog = await ui.rect("settings-dialog");
        const nav = await ui.rect("[data-testid=settings-dialog] nav");
        // A box off the pixel grid has its text drawn blurred.
        for (const edge of [dialog.left, dialog.top, nav.left, nav.top]) assert.ok(Number.isInteger(edge), `${page}: an edge at ${edge} (${width} x ${height})`);
        seen.add(JSON.stringify([dialog, nav]));
      }
      assert.equal(seen.size, 1, `the dialog or its menu moved between pages at ${width} x ${height}: ${[...seen].join(" ")}`);
      await ui.click("settings-nav-encryption");
      await ui.screenshot(`settings-encryption-${width}x${height}`);
    }

    // Opening focuses the dialog's body, not its close button; with the close button focused (its
    // tooltip shows), one Escape still closes the dialog.
    await ui.typeAtFocus(Key.ESCAPE);
    await waitFor(ui.driver, async () => (await ui.driver.findElements(testId("settings-dialog"))).length === 0, { what: "the dialog closed" });
    await openSettings(ui);
    const focusInBody = `const at = document.activeElement; return Boolean(at?.closest('[data-testid="settings-dialog"]')) && at.dataset.testid !== "dialog-close";`;
    await waitFor(ui.driver, () => ui.driver.executeScript(focusInBody), { what: "focus in the dialog's body" });
    await ui.driver.executeScript(`document.querySelector('[data-testid="dialog-close"]').focus();`);
    await waitFor(ui.driver, async () => (await ui.driver.findElements(By.css('[role="tooltip"]'))).length > 0, { what: "the close button's tooltip" });
    await ui.typeAtFocus(Key.ESCAPE);
    await waitFor(ui.driver, async () => (await ui.driver.findElements(testId("settings-dialog"))).length === 0, { what: "the dialog closed on one Escape" });
    await ui.click("header-account");
    await ui.click("header-signout");
    await ui.shows("sign-in-screen");
  } finally {
    await app.stop();
  }
});

/** Whether this machine would open web pages in some program for a home of its own. */
function systemOpensWebPages(home) {
  const env = { ...process.env, ...home.env };
  const answer = execFileSync("gio", ["mime", "x-scheme-handler/https"], { env, encoding: "utf8" });
  return /Default application for|Registered applications:|Recommended applications:/.test(answer);
}

test("browser sign-in on a machine without a browser says that none could be opened", {
  skip: systemOpensWebPages(bare) && "this machine has a program for web pages",
}, async () => {
  const app = await launchApp({ home: bare });
  const ui = on(app);
  try {
    await ui.shows("sign-in-screen");
    await ui.click("signin-google");
    await ui.shows("signin-error");
    assert.equal(await ui.text("signin-error"), "No web browser could be opened. Set a default browser on this computer and try again.");
    assert.equal((await ui.driver.findElements(testId("signin-browser-waiting"))).length, 0);
    await ui.screenshot("sign-in-no-browser");
  } finally {
    await app.stop();
  }
});

test("browser sign-in: the page opens in the browser and its velloran:// link comes back through a second launch", async () => {
  const { app, ui } = await launch();
  try {
    // The settings test above left this home signed out.
    await ui.shows("sign-in-screen");
    await ui.click("signin-github");
    await ui.shows("signin-browser-waiting");
    await waitFor(ui.driver, async () => existsSync(openedPages) && readFileSync(openedPages, "utf8").includes("/auth/login?"), {
      what: "the sign-in page in the browser",
    });
    const page = readFileSync(openedPages, "utf8").trim().split("\n").at(-1);
    assert.equal(page.startsWith(`${serviceUrl}/auth/login?client=desktop&code_challenge=`), true, page);

    const form = new URLSearchParams();
    for (const [, name, value] of (await (await fetch(page)).text()).matchAll(/name="([^"]+)" value="([^"]*)"/g)) form.set(name, value);
    const approved = await fetch(`${serviceUrl}/auth/login`, { method: "POST", body: form, redirect: "manual" });
    const link = approved.headers.get("location");
    assert.match(link, /^velloran:\/\/auth\/callback\?/);

    const second = await runProgram([link], app.env);
    assert.equal(second.code, 0, second.stdout + second.stderr);
    // The development sign-in page signs in its own user, who has not set up encryption yet.
    await ui.shows("encryption-setup", SLOW);
  } finally {
    await app.stop();
  }
});
