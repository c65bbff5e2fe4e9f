// Helpers over one running program, by test id: waiting, typing, clicking, screenshots from the
// X display, and starting the program against a given development service.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { buildDir, launchApp, runTool, waitFor, windowInfo } from "./app.mjs";

export const SCREENSHOTS = join(buildDir, "screenshots");
export const testId = (id) => By.css(`[data-testid="${id}"]`);

export { runTool };

/** Which answer the response pane shows (when it was received), or null when it shows none. */
export const shownAnswer = (ui) => ui.driver.executeScript('return document.querySelector(\'[data-testid="response-pane"]\')?.dataset.receivedAt ?? null;');

/** Waits until the pane no longer shows the answer `shown` named (a new one, a loading state or an error). */
export async function answerReplaced(ui, shown, what) {
  if (shown !== null) await waitFor(ui.driver, async () => (await shownAnswer(ui)) !== shown, { what, timeoutMs: 60000 });
}

export function on(app) {
  const { driver } = app;
  const find = (id) => driver.findElement(testId(id));
  const shows = (id, options = {}) =>
    waitFor(driver, async () => (await driver.findElements(testId(id))).length > 0, { what: id, timeoutMs: 20000, ...options });
  return {
    driver,
    find,
    shows,
    type: async (id, text) => (await find(id)).sendKeys(text),
    /** Deletes what the field holds, key by key, and types the text. */
    async replace(id, text) {
      const field = await find(id);
      const held = await driver.executeScript(`return arguments[0].value.length;`, field);
      await field.sendKeys(Key.END, ...Array(held).fill(Key.BACK_SPACE), text);
    },
    click: async (id) => (await find(id)).click(),
    text: async (id) => (await find(id)).getText(),
    value: (id) => driver.executeScript(`return document.querySelector('[data-testid="${id}"]').value;`),
    enabled: async (id) => (await find(id)).isEnabled(),
    route: async () => (await driver.getCurrentUrl()).replace(/^[^#]*#/, ""),
    async screenshot(name) {
      // From the X display: the driver's own screenshot can wait forever for the web view here.
      mkdirSync(SCREENSHOTS, { recursive: true });
      const window = await windowInfo(app.display);
      const grabbed = await runTool("import", ["-window", window?.id ?? "root", join(SCREENSHOTS, `${name}.png`)], { ...process.env, DISPLAY: app.display });
      assert.equal(grabbed, 0, `screenshot ${name}`);
    },
    /** Types each digit into its own code box; the last one sends the code. */
    async code(id, digits) {
      for (const [i, digit] of [...digits].entries()) await (await find(`${id}-digit-${i}`)).sendKeys(digit);
    },
    /** Types into whatever has the focus, as a user who does not click first. */
    typeAtFocus: async (text) => (await driver.switchTo().activeElement()).sendKeys(text),
    focusedTestId: () => driver.executeScript(`return document.activeElement?.dataset.testid ?? null;`),
    /** The box of the element with that test id, or of the first match of a selector. */
    rect: (idOrSelector) =>
      driver.executeScript(
        `const el = document.querySelector(arguments[0]) ?? document.querySelector('[data-testid="' + arguments[0] + '"]');
         const r = el.getBoundingClientRect();
         return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };`,
        idOrSelector,
      ),
    /** Gives the window's inside this size and waits for the page to have it. */
    async resize(width, height) {
      const window = await windowInfo(app.display);
      assert.equal(await runTool("xdotool", ["windowsize", window.id, String(width), String(height)], { ...process.env, DISPLAY: app.display }), 0);
      await waitFor(driver, async () => (await driver.executeScript(`return [innerWidth, innerHeight];`)).join("x") === `${width}x${height}`, {
        what: `a ${width} x ${height} window`,
      });
    },
  };
}

/** The program in `home`, reaching the development service at `serviceUrl`. */
export async function launchWithService(home, serviceUrl) {
  const app = await launchApp({ home, keyring: true, extraEnv: { VELLORAN_TEST_SERVICE_URL: serviceUrl } });
  const ui = on(app);
  // The program reaches the service named here for the rest of its life (the value is kept with
  // the page's storage, so later starts use it at once).
  const named = await app.driver.executeScript(`return localStorage.getItem("vl.testServiceUrl");`);
  if (named !== serviceUrl) {
    await app.driver.executeScript(
      `window.__vlBeforeReload = true; localStorage.setItem("vl.testServiceUrl", arguments[0]); location.reload();`,
      serviceUrl,
    );
    // Until the new page is there, the old one may still show its first screen.
    await waitFor(app.driver, () => app.driver.executeScript(`return !window.__vlBeforeReload && document.readyState === "complete";`), {
      what: "the page reloaded",
    });
  }
  return { app, ui };
}

/** A new account through the screens: sign-up with the mailed code, then encryption set-up. */
export async function signUpThroughScreens(ui, service, { email, password, passphrase }) {
  const slow = { timeoutMs: 30000 };
  await ui.shows("sign-in-screen");
  await ui.click("signin-signup-link");
  // The sign-up screen loads on first use: it may show only after the click has returned.
  await ui.shows("signup-first-name", slow);
  await ui.type("signup-first-name", "Wren");
  await ui.type("signup-username", `u${email.replace(/[^a-z0-9]/g, "").slice(0, 20)}`);
  await ui.shows("username-available");
  await ui.type("signup-email", email);
  await ui.type("signup-password", password);
  await ui.click("signup-submit");
  await ui.shows("verify-email-screen");
  const mailbox = await service.call("GET", `/dev/mailbox?email=${encodeURIComponent(email)}`);
  await ui.code("verify-otp", mailbox.messages.at(-1).code);

  await ui.shows("encryption-setup");
  await ui.type("enc-passphrase", passphrase);
  await ui.type("enc-passphrase-confirm", passphrase);
  await ui.click("enc-continue");
  await ui.shows("enc-recovery-words", slow);
  const asked = [3, 11, 20];
  const words = [];
  for (const n of asked) words.push((await ui.text(`enc-recovery-word-${n}`)).replace(/^\s*\d+\.\s*/, "").trim());
  await ui.click("enc-recovery-ack");
  await ui.click("enc-recovery-continue");
  for (const [i, n] of asked.entries()) await ui.type(`enc-confirm-${n}`, words[i]);
  await ui.click("enc-finish");
}

/** Signs a user made by the development hooks in through the screens and sets up encryption, up to the onboarding screen. */
export async function signInAndSetUpEncryption(ui, { email, password, passphrase }) {
  const slow = { timeoutMs: 60000 };
  await ui.shows("signin-email", slow);
  await ui.type("signin-email", email);
  await ui.type("signin-password", password);
  await ui.click("signin-submit");
  await ui.shows("enc-passphrase", slow);
  await ui.type("enc-passphrase", passphrase);
  await ui.type("enc-passphrase-confirm", passphrase);
  await ui.click("enc-continue");
  await ui.shows("enc-recovery-words", slow);
  const words = [];
  for (const n of [3, 11, 20]) words.push((await ui.text(`enc-recovery-word-${n}`)).replace(/^\s*\d+\.\s*/, "").trim());
  await ui.click("enc-recovery-ack");
  await ui.click("enc-recovery-continue");
  for (const [i, n] of [3, 11, 20].entries()) await ui.type(`enc-confirm-${n}`, words[i]);
  await ui.click("enc-finish");
  await ui.shows("onboarding-screen", slow);
}

/** Chooses the theme in the settings dialog and closes it again. */
export async function chooseTheme(ui, name) {
  await ui.click("header-account");
  await ui.shows("header-settings");
  await ui.click("header-settings");
  await ui.shows("settings-dialog");
  await ui.click("settings-nav-appearance");
  await ui.click(`settings-theme-${name}`);
  await ui.click("dialog-close");
  await waitFor(ui.driver, async () => (await ui.driver.findElements(testId("settings-dialog"))).length === 0, { what: "settings closed" });
}

/** Presses keys on the X display, as a keyboard would, with the program's window in front. */
export async function pressKeys(app, ...keys) {
  const window = await windowInfo(app.display);
  const env = { ...process.env, DISPLAY: app.display };
  assert.equal(await runTool("xdotool", ["windowactivate", "--sync", window.id], env), 0);
  for (const key of keys) assert.equal(await runTool("xdotool", ["key", "--clearmodifiers", key], env), 0, key);
}
