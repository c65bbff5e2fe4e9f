// Sending from the real window against a loopback server: a draft tab sends and shows the
// response, a large JSON body shows whole in Pretty and Raw, a slow send is cancelled, a
// post-response script's tests show, an HTML body is previewed in a frame where its scripts do
// nothing, and after a restart the request opens again from history. Screenshots of the response pane, the console and the history panel in
// both themes at 1280 x 800, and of the response on the right at 1280 x 800 and 1024 x 640.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { createServer } from "node:http";
import { join } from "node:path";
import { once } from "node:events";
import { randomBytes } from "node:crypto";
import { makeHome, waitFor, windowInfo } from "./support/app.mjs";
import { startService } from "./support/service.mjs";
import { answerReplaced, chooseTheme, launchWithService, runTool, shownAnswer, signUpThroughScreens } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "my encryption passphrase";
const SLOW = { timeoutMs: 30000 };
const HTML = `<!doctype html><html><body><h1 id="h">Preview</h1>
<script>document.getElementById("h").textContent = "script ran"; top.postMessage("script ran", "*"); top.document.title = "owned";</script>
<img src="x:" onerror="top.postMessage('handler ran', '*')"></body></html>`;

// About 2 MB of JSON, a row a line: shown indented, it is made in a worker and split into lines in slices.
const LARGE_ROWS = 40000;
const LARGE_JSON = `[${Array.from({ length: LARGE_ROWS }, (_, i) => JSON.stringify({ id: i, name: `row ${i}`, pad: "p".repeat(20) })).join(",\n")}]`;

let service;
let server;
let serverUrl;
const held = new Set();
const home = makeHome();
const email = `send-${randomBytes(4).toString("hex")}@example.test`;

before(async () => {
  service = await startService();
  server = createServer((req, res) => {
    const path = (req.url ?? "").split("?")[0];
    if (path === "/json") {
      res.writeHead(200, { "content-type": "application/json", "set-cookie": ["sid=abc; Path=/; HttpOnly", "theme=dark; SameSite=Lax"] });
      return res.end(JSON.stringify({ id: 7, name: "Ada", tags: ["math", "engines"], active: true, nested: { depth: 2, list: [1, 2, 3] } }));
    }
    if (path === "/large-json") {
      res.writeHead(200, { "content-type": "application/json" });
      return res.end(LARGE_JSON);
    }
    if (path === "/html") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      return res.end(HTML);
    }
    if (path === "/tall-image") {
      res.writeHead(200, { "content-type": "image/svg+xml" });
      return res.end('<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="1600"><rect width="1200" height="1600" fill="#36c"/></svg>');
    }
    if (path === "/slow") {
      // Answers only when the test ends: a send here is cancelled.
      held.add(res);
      return;
    }
    res.writeHead(404);
    res.end();
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  serverUrl = `http://127.0.0.1:${server.address().port}`;
});
after(async () => {
  for (const res of held) res.destroy();
  server?.close();
  await service?.stop();
  home.remove();
});

const launch = () => launchWithService(home, service.url);
let htmlFrameDarkest = null;

/** The darkest pixel (0 black, 1 white) inside the HTML preview frame, from the X display. */
async function darkestInFrame(app, ui) {
  const r = await ui.rect("response-preview-html");
  const window = await windowInfo(app.display);
  const file = join(home.root, "frame.png");
  const env = { ...process.env, DISPLAY: app.display };
  const crop = `${Math.floor(r.width) - 4}x${Math.floor(r.height) - 4}+${Math.ceil(r.left) + 2}+${Math.ceil(r.top) + 2}`;
  assert.equal(await runTool("import", ["-window", window.id, "-crop", crop, file], env), 0);
  const out = await new Promise((done) => execFile("convert", [file, "-colorspace", "Gray", "-format", "%[fx:minima]", "info:"], (error, stdout) => done(error ? "" : stdout)));
  return out === "" ? null : Number(out);
}

async function inSyncedWorkbench(ui) {
  await ui.shows("workbench", SLOW);
  await waitFor(ui.driver, async () => (await ui.find("statusbar-sync").getAttribute("data-status")) === "idle", { what: "Synced", ...SLOW });
}

async function resize(app, ui, width, height) {
  const window = await windowInfo(app.display);
  assert.equal(await runTool("xdotool", ["windowsize", "--sync", window.id, String(width), String(height)], { ...process.env, DISPLAY: app.display }), 0);
  await waitFor(ui.driver, async () => (await ui.driver.executeScript("return window.innerWidth;")) === width, { what: `${width} px` });
}

async function sendTo(ui, path) {
  await ui.replace("request-url", `${serverUrl}${path}`);
  const last = await shownAnswer(ui);
  await ui.click("request-send");
  // The last answer stays until this one is in (a quick one shows no loading state between).
  await answerReplaced(ui, last, `a new answer from ${path}`);
}

/** What of the response's header bar wraps or runs past the pane; none when it is sound. */
const headerBarFaults = `
  const bar = document.querySelector(".vl-response-header");
  const pane = document.querySelector('[data-testid="response-pane"]').getBoundingClientRect();
  const faults = [];
  if (bar.scrollWidth > bar.clientWidth) faults.push("the bar scrolls");
  for (const tab of bar.querySelectorAll(".vl-tab")) if (tab.scrollHeight > tab.clientHeight) faults.push(tab.textContent + " wraps");
  for (const part of bar.querySelectorAll(".vl-response-meta > *, .vl-response-save-example")) {
    const box = part.getBoundingClientRect();
    if (box.width > 0 && box.right > pane.right + 0.5) faults.push(part.textContent + " runs past the pane");
  }
  return faults;`;

/** The response's status once the send is done. */
async function statusShown(ui) {
  await ui.shows("response-status", SLOW);
  return ui.text("response-status");
}

test("a draft tab sends, a slow send is cancelled, a script's tests and an HTML preview show", async () => {
  const { app, ui } = await launch();
  try {
    // The sign-up screen loads on first use: have it loaded before the helper types into it.
    await ui.shows("sign-in-screen", SLOW);
    await ui.click("signin-signup-link");
    await ui.shows("signup-first-name", SLOW);
    await ui.driver.navigate().back();
    await signUpThroughScreens(ui, service, { email, password: PASSWORD, passphrase: PASSPHRASE });
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await inSyncedWorkbench(ui);
    await resize(app, ui, 1280, 800);

    await ui.click("tabs-new");
    await ui.shows("request-url");
    await ui.shows("response-empty");
    await sendTo(ui, "/json");
    assert.equal(await statusShown(ui), "200 OK");
    await ui.shows("response-body");
    assert.match(await ui.text("response-body"), /"name": "Ada"/);
    assert.match(await ui.text("response-tab-cookies"), /Cookies \(2\)/);

    // A large JSON body: its first lines shown at once, before the whole is indented, in the
    // editor that then holds it whole (its end is reached when scrolled to); as it came in Raw.
    await ui.driver.executeScript(`
      const old = document.querySelector('[data-testid="response-body"] .cm-editor');
      window.__firstShown = null;
      const watch = new MutationObserver(() => {
        const editor = document.querySelector('[data-testid="response-body"] .cm-editor');
        const lines = editor && editor !== old ? [...editor.querySelectorAll(".cm-line")].slice(0, 3).map((line) => line.textContent) : [];
        if (lines.length === 0) return;
        window.__firstShown = { editor, lines, height: editor.querySelector(".cm-scroller").scrollHeight };
        watch.disconnect();
      });
      watch.observe(document.body, { childList: true, subtree: true });`);
    await sendTo(ui, "/large-json");
    assert.equal(await statusShown(ui), "200 OK");
    const lastLines = `
      const scroller = document.querySelector('[data-testid="response-body"] .cm-scroller');
      if (!scroller) return [];
      scroller.scrollTop = scroller.scrollHeight;
      return [...scroller.querySelectorAll(".cm-line")].map((line) => line.textContent).slice(-4);`;
    const end = [`    "name": "row ${LARGE_ROWS - 1}",`, `    "pad": "${"p".repeat(20)}"`, "  }", "]"];
    await waitFor(ui.driver, async () => JSON.stringify(await ui.driver.executeScript(lastLines)) === JSON.stringify(end), { what: "the indented body's end", ...SLOW });
    // Five lines a row and the brackets': none lost or merged where the lines' slices meet.
    const lastNumber = `return [...document.querySelectorAll('[data-testid="response-body"] .cm-lineNumbers .cm-gutterElement')].at(-1)?.textContent;`;
    assert.equal(await ui.driver.executeScript(lastNumber), String(LARGE_ROWS * 5 + 2));
    const first = await ui.driver.executeScript(`
      const { editor, lines, height } = window.__firstShown ?? {};
      return { lines, same: editor?.isConnected === true, part: height / editor?.querySelector(".cm-scroller").scrollHeight };`);
    assert.deepEqual(first.lines, ["[", "  {", '    "id": 0,']);
    assert.equal(first.same, true, "the editor of the first lines holds the whole body");
    assert.ok(first.part < 0.01, `the first lines are a small part of the whole (${first.part})`);
    await ui.click("response-mode-raw");
    const rawEnd = LARGE_JSON.slice(LARGE_JSON.lastIndexOf("\n") + 1);
    await waitFor(ui.driver, async () => (await ui.driver.executeScript(lastLines)).at(-1) === rawEnd, { what: "the raw body's end", ...SLOW });
    await ui.click("response-mode-pretty");

    // A send that does not answer: Cancel leaves the response area empty.
    await sendTo(ui, "/slow");
    await ui.shows("response-loading");
    await ui.click("response-cancel");
    await ui.shows("response-empty");
    assert.equal((await ui.driver.findElements({ css: '[data-testid="response-loading"]' })).length, 0);

    // A post-response script with a passing and a failing test.
    await ui.click("request-tab-scripts");
    await ui.click("scripts-post");
    const editor = await ui.driver.findElement({ css: '[data-testid="scripts-editor-post"] .cm-content' });
    await editor.click();
    await editor.sendKeys(
      'vl.test("status is 200", function () { vl.expect(vl.response.code).to.equal(200); }); ',
      'vl.test("name is Bob", function () { vl.expect(vl.response.json().name).to.equal("Bob"); });',
    );
    await sendTo(ui, "/json");
    await statusShown(ui);
    await ui.shows("response-tab-tests");
    assert.equal(await ui.text("response-tab-tests"), "Test Results (1/2)");
    await ui.click("response-tab-tests");
    assert.match(await ui.text("test-result-0"), /PASS\s*status is 200/);
    assert.match(await ui.text("test-result-1"), /FAIL\s*name is Bob/);

    for (const name of ["dark", "light"]) {
      await chooseTheme(ui, name);
      await ui.click("response-tab-tests");
      await ui.screenshot(`send-${name}-tests`);
      await ui.click("response-tab-body");
      await ui.shows("response-body");
      await ui.screenshot(`send-${name}-json`);
      await ui.click("response-tab-headers");
      await ui.shows("response-headers");
      await ui.screenshot(`send-${name}-headers`);
      await ui.click("statusbar-console");
      await ui.shows("console-drawer");
      await ui.screenshot(`send-${name}-console`);
      await ui.click("console-close");
      await ui.click("rail-history");
      await ui.shows("history-panel");
      await ui.screenshot(`send-${name}-history`);
      await ui.click("rail-collections");
    }

    // The HTML body's scripts and handlers must not run, and it must not reach the page.
    await ui.driver.executeScript(`
      window.__heard = [];
      window.__blocked = [];
      window.addEventListener("message", (e) => window.__heard.push(String(e.data)));
      document.addEventListener("securitypolicyviolation", (e) => window.__blocked.push(e.violatedDirective + " " + e.blockedURI), true);`);
    const title = await ui.driver.getTitle();
    await ui.click("response-tab-body");
    await sendTo(ui, "/html");
    await statusShown(ui);
    await ui.click("response-mode-preview");
    await ui.shows("response-preview-html");
    const frame = await ui.find("response-preview-html");
    assert.equal(await frame.getAttribute("sandbox"), "");
    await ui.driver.sleep(1000);
    assert.deepEqual(await ui.driver.executeScript("return window.__heard;"), []);
    assert.deepEqual(await ui.driver.executeScript("return window.__blocked;"), []);
    assert.equal(await ui.driver.getTitle(), title);
    // Without same-origin access the page cannot reach into the frame's document either.
    assert.equal(await ui.driver.executeScript(`return arguments[0].contentDocument;`, frame), null);
    for (const name of ["dark", "light"]) {
      await chooseTheme(ui, name);
      await ui.screenshot(`send-${name}-html-preview`);
    }
    htmlFrameDarkest = await darkestInFrame(app, ui);

    // An image larger than the pane is shown whole within it.
    await sendTo(ui, "/tall-image");
    await ui.shows("response-preview-image");
    await waitFor(ui.driver, () => ui.driver.executeScript(`return document.querySelector('[data-testid="response-preview-image"]').naturalWidth > 0;`), { what: "the image loaded" });
    const [image, pane] = [await ui.rect("response-preview-image"), await ui.rect("response-pane")];
    assert.ok(image.height > 100 && image.bottom <= pane.bottom && image.right <= pane.right, `image ${JSON.stringify(image)} in pane ${JSON.stringify(pane)}`);
    for (const name of ["dark", "light"]) {
      await chooseTheme(ui, name);
      await ui.screenshot(`send-${name}-image-preview`);
    }

    // The response on the right: its header bar stays one line inside the pane at both sizes.
    await ui.click("layout-toggle");
    await waitFor(ui.driver, async () => (await ui.find("layout-toggle").getAttribute("data-layout")) === "right", { what: "the response on the right" });
    await sendTo(ui, "/json");
    await statusShown(ui);
    for (const name of ["dark", "light"]) {
      await chooseTheme(ui, name);
      for (const [width, height] of [[1280, 800], [1024, 640]]) {
        await resize(app, ui, width, height);
        assert.deepEqual(await ui.driver.executeScript(headerBarFaults), [], `${name} at ${width} x ${height}`);
        await ui.screenshot(`send-${name}-right-${width}x${height}`);
      }
    }
  } finally {
    await app.stop();
  }
});

// The page's heading is black on the frame's white: the frame shows the body when it has dark pixels.
test("the HTML preview shows the body's text", () => {
  assert.ok(htmlFrameDarkest !== null && htmlFrameDarkest < 0.5, `darkest pixel of the frame: ${htmlFrameDarkest}`);
});

test("after a restart the request opens again from history with its response", async () => {
  const { app, ui } = await launch();
  try {
    await inSyncedWorkbench(ui);
    await ui.click("rail-history");
    await ui.shows("history-panel");
    const rows = await ui.driver.findElements({ css: '[data-testid^="history-row-"]' });
    // The newest first: /json, the image, the HTML preview, /json, the large body, /json (the cancelled send left nothing).
    const urls = await Promise.all(rows.map(async (row) => (await row.findElement({ css: ".vl-history-open" })).getAttribute("title")));
    assert.deepEqual(urls, [`${serverUrl}/json`, `${serverUrl}/tall-image`, `${serverUrl}/html`, `${serverUrl}/json`, `${serverUrl}/large-json`, `${serverUrl}/json`]);
    await rows[3].findElement({ css: ".vl-history-open" }).click();
    await ui.shows("response-from-history");
    assert.equal(await ui.value("request-url"), `${serverUrl}/json`);
    assert.equal(await statusShown(ui), "200 OK");
    await ui.screenshot("send-light-from-history");
  } finally {
    await app.stop();
  }
});
