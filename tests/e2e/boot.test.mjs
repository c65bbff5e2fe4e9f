// Boot in the real program: what survives a restart, and what the boot screen shows when the
// service cannot be reached.

import { test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { launchApp, makeHome, invokeInPage, waitFor } from "./support/app.mjs";

const testId = (id) => By.css(`[data-testid=${id}]`);
const shows = (driver, id) => async () => (await driver.findElements(testId(id))).length > 0;

test("settings and theme survive a restart of the program", async () => {
  const home = makeHome();
  try {
    let app = await launchApp({ home });
    await waitFor(app.driver, shows(app.driver, "sign-in-screen"), { what: "sign-in" });
    await app.driver.executeScript(`
      localStorage.setItem("vl.theme", "light");
      localStorage.setItem("vl.settings", JSON.stringify({ layout: "right" }));`);
    await app.stop();

    app = await launchApp({ home });
    try {
      await waitFor(app.driver, shows(app.driver, "sign-in-screen"), { what: "sign-in after the restart" });
      const stored = await app.driver.executeScript(`return [localStorage.getItem("vl.theme"), localStorage.getItem("vl.settings")];`);
      assert.equal(stored[0], "light");
      assert.equal(JSON.parse(stored[1]).layout, "right");
      assert.equal(await app.driver.executeScript(`return document.documentElement.dataset.theme;`), "light");
    } finally {
      await app.stop();
    }
  } finally {
    home.remove();
  }
});

test("with a stored session and no service, boot offers a retry", async () => {
  const app = await launchApp({ keyring: true });
  try {
    // The first page's own start has read the (empty) credential store before the token goes in,
    // and only the reloaded page counts: the old one stays until the new one replaces it.
    await waitFor(app.driver, shows(app.driver, "sign-in-screen"), { what: "sign-in" });
    const set = await invokeInPage(app.driver, "secure_store_set", { key: "vl.refreshToken", value: "stale-token" });
    assert.equal(set.ok, true, set.text);
    await app.driver.executeScript(`window.vlBeforeReload = true; location.reload();`);
    let text = null;
    await waitFor(
      app.driver,
      async () =>
        (text = await app.driver.executeScript(`
          if (window.vlBeforeReload || !document.querySelector('[data-testid="boot-retry"]')) return null;
          return document.querySelector('[data-testid="boot-screen"]')?.textContent ?? "";`)),
      { what: "the boot error", timeoutMs: 40000 },
    );
    assert.match(text, /Can't reach Velloran servers\./);
  } finally {
    await app.stop();
  }
});
