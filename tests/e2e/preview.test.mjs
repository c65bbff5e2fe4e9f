// Previews a hostile server's answers in the real window: an SVG image of thirty doubling levels
// of `<use>` (two kilobytes that would draw a thousand million rectangles), a PNG of 20000 x 20000
// pixels and JSON nested two million deep. None is drawn or printed at its full cost: the images
// say why they are not previewed and keep Save (the SVG its text in Raw too), the JSON shows as it
// came, and the page answers at once after each. Screenshots of the refused previews in both themes.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { once } from "node:events";
import { randomBytes } from "node:crypto";
import { makeHome, waitFor } from "./support/app.mjs";
import { startService } from "./support/service.mjs";
import { deepJson, doublingSvg, hugePng } from "./support/hostileBodies.mjs";
import { answerReplaced, chooseTheme, launchWithService, shownAnswer, signUpThroughScreens } from "./support/ui.mjs";

const SLOW = { timeoutMs: 30000 };
const bodies = {
  "/svg": ["image/svg+xml", doublingSvg()],
  "/png": ["image/png", hugePng()],
  "/deep-json": ["application/json", deepJson()],
  "/small-png": ["image/png", hugePng(64)],
};

let service;
let server;
let serverUrl;
const home = makeHome();

before(async () => {
  service = await startService();
  server = createServer((req, res) => {
    const body = bodies[req.url ?? ""];
    res.writeHead(body ? 200 : 404, body ? { "content-type": body[0] } : {});
    res.end(body?.[1] ?? "");
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  serverUrl = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  server?.close();
  await service?.stop();
  home.remove();
});

async function sendTo(ui, path) {
  await ui.replace("request-url", `${serverUrl}${path}`);
  const last = await shownAnswer(ui);
  await ui.click("request-send");
  await answerReplaced(ui, last, `a new answer from ${path}`);
}

/** The page still answers, and quickly: a frame comes within a second. */
async function pageAnswers(ui) {
  const frame = await ui.driver.executeAsyncScript(`const done = arguments[0]; const t = performance.now(); requestAnimationFrame(() => done(performance.now() - t));`);
  assert.ok(frame < 1000, `a frame after ${frame} ms`);
}

test("hostile images and deep JSON are previewed within bounds", async () => {
  const { app, ui } = await launchWithService(home, service.url);
  try {
    await ui.shows("sign-in-screen", SLOW);
    await ui.click("signin-signup-link");
    await ui.shows("signup-first-name", SLOW);
    await ui.driver.navigate().back();
    await signUpThroughScreens(ui, service, { email: `preview-${randomBytes(4).toString("hex")}@example.test`, password: "correct horse 1", passphrase: "a passphrase here" });
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);
    await ui.resize(1280, 800);
    await ui.click("tabs-new");
    await ui.shows("request-url");

    // A small image is still previewed.
    await sendTo(ui, "/small-png");
    await ui.shows("response-preview-image", SLOW);
    await waitFor(ui.driver, () => ui.driver.executeScript(`return document.querySelector('[data-testid="response-preview-image"]')?.naturalWidth === 64;`), { what: "the small image drawn" });

    await sendTo(ui, "/svg");
    await ui.shows("response-preview-refused", SLOW);
    assert.match(await ui.text("response-preview-refused"), /this SVG image would draw more than 100,000 elements/);
    assert.equal((await ui.driver.findElements({ css: '[data-testid="response-preview-image"]' })).length, 0);
    await ui.shows("response-save");
    await ui.click("response-mode-raw");
    await waitFor(ui.driver, async () => (await ui.text("response-body")).includes('<use href="#l30"/>'), { what: "the SVG's text in Raw" });
    await pageAnswers(ui);
    for (const theme of ["dark", "light"]) {
      await chooseTheme(ui, theme);
      await ui.screenshot(`preview-${theme}-svg-refused`);
    }

    await sendTo(ui, "/png");
    await ui.shows("response-preview-refused", SLOW);
    assert.match(await ui.text("response-preview-refused"), /the image is 20000 × 20000 pixels/);
    assert.equal((await ui.driver.findElements({ css: '[data-testid="response-preview-image"]' })).length, 0);
    await ui.shows("response-save");
    await pageAnswers(ui);
    for (const theme of ["dark", "light"]) {
      await chooseTheme(ui, theme);
      await ui.screenshot(`preview-${theme}-png-refused`);
    }

    // Shown as it came, on one line: the start of its brackets is in the view.
    await sendTo(ui, "/deep-json");
    await ui.shows("response-body", { timeoutMs: 60000 });
    await waitFor(ui.driver, async () => (await ui.driver.executeScript(`return document.querySelector('[data-testid="response-body"] .cm-line')?.textContent.startsWith("[[[[[[[[") ?? false;`)), { what: "the deep JSON shown", ...SLOW });
    await pageAnswers(ui);
    assert.equal(await ui.driver.executeScript(`return document.querySelectorAll('[data-testid="response-body"] .cm-lineNumbers .cm-gutterElement').length <= 3;`), true);
  } finally {
    await app.stop();
  }
});
