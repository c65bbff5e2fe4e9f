// Sending from the real window against a loopback server: a draft tab sends and shows the
// response, a large JSON body shows whole in Pretty and Raw, a slow send is cancelled, a
// post-response script's tests show, an HTML body is previewed in a frame where its scripts do
// nothing, a saved request offers "Save as example", and after a restart the request opens again
// from history, a body over 5 MiB is searched whole, and a default timeout out of range is refused
// with a note. Screenshots of the response pane, the console and the history panel in both themes
// at 1280 x 800; of the request view of a saved request with the response on the right and below,
// in both themes at 1280 x 800 and 1024 x 640, with nothing cut or wrapped; of the history in the
// narrowest sidebar, the large body's find bar and the refused timeout.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { createServer } from "node:http";
import { join } from "node:path";
import { once } from "node:events";
import { randomBytes } from "node:crypto";
import { makeHome, waitFor, windowInfo } from "./support/app.mjs";
import { Key } from "selenium-webdriver";
import { startService } from "./support/service.mjs";
import { answerReplaced, chooseTheme, launchWithService, runTool, shownAnswer, signUpThroughScreens } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "my encryption passphrase";
const SLOW = { timeoutMs: 30000 };
const TIMEOUT_REFUSED = "Not saved: enter a whole number from 1 to 600000. The timeout stays 30000 ms.";
// Over 5 MiB of text with a word to find near its start and at its end.
const HUGE_TEXT = `needle\n${"haystack row of plain text\n".repeat(230000)}needle\n`;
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
    if (path === "/huge") {
      res.writeHead(200, { "content-type": "text/plain" });
      return res.end(HUGE_TEXT);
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
  // The page has the new width before it lays out for it: what its resize observers mark shows
  // only after the next frame.
  await frameDrawn(ui);
}

/** Resolves once the page has drawn a frame, and handled what that frame's observers set off. */
async function frameDrawn(ui) {
  await ui.driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done)));");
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

const SIZES = [[1280, 800], [1024, 640]];

/**
 * Whether a tab strip shows truly where it cuts tabs (a fade and an arrow at that edge), and has
 * its chosen tab in view. Defined in the page as `stripState(strip)`.
 */
const defineStripState = `
  window.stripState = (strip) => {
    const box = strip.getBoundingClientRect();
    const before = strip.scrollLeft > 0.5;
    const after = strip.scrollLeft + strip.clientWidth < strip.scrollWidth - 0.5;
    const cut = before && after ? "both" : before ? "start" : after ? "end" : null;
    const faults = [];
    const name = strip.getAttribute("aria-label");
    if ((strip.dataset.cut ?? null) !== cut) faults.push(name + ": cut at " + cut + " but marked " + strip.dataset.cut);
    const style = getComputedStyle(strip);
    const mask = style.webkitMaskImage ?? style.maskImage;
    if (cut !== null && (!mask || mask === "none")) faults.push(name + ": no fade where the tabs are cut");
    const frame = strip.parentElement;
    for (const [edge, shown] of [["start", before], ["end", after]]) {
      const arrow = frame.querySelector(".vl-tabs-more-" + edge);
      if (Boolean(arrow) !== shown) faults.push(name + ": the arrow at the " + edge + (shown ? " is missing" : " shows for no cut"));
    }
    const chosen = strip.querySelector('[role="tab"][data-state="active"]').getBoundingClientRect();
    if (chosen.left < box.left - 0.5 || chosen.right > box.right + 0.5) faults.push(name + ": the chosen tab is cut");
    return { cut, faults };
  };`;

/** The response's section strip. */
const sectionStrip = `${defineStripState} return stripState(document.querySelector(".vl-response-sections"));`;

/**
 * What of the request view wraps or is cut: its section tabs wrap or are cut without a sign, the
 * URL bar's and crumbs' parts run past the pane, "Save as example" loses its icon.
 */
const requestViewFaults = `${defineStripState}
  const faults = [];
  const pane = document.querySelector('[data-testid="request-editor"]').getBoundingClientRect();
  for (const tab of document.querySelectorAll(".vl-tabs .vl-tab")) if (tab.scrollHeight > tab.clientHeight + 1) faults.push(tab.textContent + " wraps");
  for (const strip of document.querySelectorAll(".vl-tabs")) faults.push(...stripState(strip).faults);
  for (const id of ["request-name", "request-method", "request-send", "request-save", "request-save-menu"]) {
    const el = document.querySelector('[data-testid="' + id + '"]');
    if (!el) continue;
    const box = el.getBoundingClientRect();
    if (box.right > pane.right + 0.5) faults.push(id + " runs past the pane");
    if (el.scrollWidth > el.clientWidth + 1) faults.push(id + " is cut");
  }
  const save = document.querySelector('[data-testid="response-save-example"]');
  if (save) {
    const button = save.getBoundingClientRect();
    const icon = save.querySelector("svg").getBoundingClientRect();
    if (icon.left < button.left || icon.right > button.right) faults.push("Save as example has lost its icon");
  }
  return faults;`;

/**
 * What of the history's rows is cut that should not be: the path only once the server part has
 * given way to its least, the method, status and time never. Also how many server parts are cut.
 */
const historyRowFaults = `
  const faults = [];
  let hostsCut = 0;
  // Whether the text is wider than its box, by a copy of it laid out freely (a fraction of a pixel counts).
  const cut = (el) => {
    const copy = el.cloneNode(true);
    copy.style.cssText = "position: absolute; visibility: hidden; width: auto; max-width: none; min-width: 0; white-space: pre;";
    el.parentElement.appendChild(copy);
    const full = copy.getBoundingClientRect().width;
    copy.remove();
    return full > el.getBoundingClientRect().width + 0.01;
  };
  for (const row of document.querySelectorAll('[data-testid^="history-row-"]')) {
    const host = row.querySelector(".vl-history-host");
    const path = row.querySelector(".vl-history-path");
    const least = parseFloat(getComputedStyle(host).minWidth);
    if (cut(host)) hostsCut++;
    if (cut(path) && host.getBoundingClientRect().width > least + 0.5) faults.push(path.textContent + " is cut before its server part");
    const box = row.getBoundingClientRect();
    for (const part of row.querySelectorAll(".vl-method-badge, .vl-history-status, .vl-history-time")) {
      const r = part.getBoundingClientRect();
      if (cut(part) || r.right > box.right + 0.5) faults.push(path.textContent + ": " + part.textContent + " is cut");
    }
  }
  return { faults, hostsCut };`;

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

    // A longer path that the server does not know, for the history's rows.
    await sendTo(ui, "/users/42/orders?status=open");
    assert.equal(await statusShown(ui), "404 Not Found");

    // The response on the right: its header bar stays one line inside the pane at both sizes. The
    // section tabs that do not fit fade out where they are cut, and the chosen one stays in view
    // when the pane narrows.
    await ui.click("layout-toggle");
    await waitFor(ui.driver, async () => (await ui.find("layout-toggle").getAttribute("data-layout")) === "right", { what: "the response on the right" });
    await sendTo(ui, "/json");
    await statusShown(ui);
    for (const name of ["dark", "light"]) {
      await chooseTheme(ui, name);
      await resize(app, ui, 1280, 800);
      // Chosen from the keyboard: the strip may have it out of sight.
      await ui.driver.executeScript(`document.querySelector('[data-testid="response-tab-tests"]').focus();`);
      await ui.typeAtFocus(Key.ENTER);
      await waitFor(ui.driver, async () => (await ui.find("response-tab-tests").getAttribute("data-state")) === "active", { what: "the tests tab chosen" });
      for (const [width, height] of SIZES) {
        await resize(app, ui, width, height);
        assert.deepEqual(await ui.driver.executeScript(headerBarFaults), [], `${name} at ${width} x ${height}`);
        const strip = await ui.driver.executeScript(sectionStrip);
        assert.deepEqual(strip.faults, [], `${name} at ${width} x ${height}`);
        if (width === 1024) assert.equal(strip.cut, "start", "at 1024 x 640 the strip is scrolled to the chosen last tab");
        await ui.screenshot(`send-${name}-right-${width}x${height}`);
      }
      await ui.click("response-tab-body");
    }

    // A new answer opens on its body: the strip scrolls back to it.
    await sendTo(ui, "/json");
    await statusShown(ui);
    assert.deepEqual((await ui.driver.executeScript(sectionStrip)).faults, [], "the body's tab after a new answer");

    // Tabs that widen in a strip that keeps its width (a font loaded late, say) cut it: it shows
    // so, and no longer once they are narrow again.
    await resize(app, ui, 1280, 800);
    const stripsNow = `${defineStripState} return [...document.querySelectorAll(".vl-tabs")].map(stripState);`;
    const whole = (await ui.driver.executeScript(stripsNow)).map((strip) => strip.cut === null);
    assert.ok(whole.includes(true), "a strip with all its tabs in view");
    for (const [spacing, what] of [["0.6em", "tabs widened"], ["", "tabs narrow again"]]) {
      await ui.driver.executeScript(`for (const tab of document.querySelectorAll(".vl-tab")) tab.style.letterSpacing = arguments[0];`, spacing);
      await frameDrawn(ui);
      const strips = await ui.driver.executeScript(stripsNow);
      assert.deepEqual(strips.flatMap((strip) => strip.faults), [], what);
      if (spacing) assert.ok(strips.some((strip, i) => whole[i] && strip.cut !== null), "a whole strip cut by its widened tabs");
    }

    // Saved in a collection, the request offers "Save as example", which gives way first. The
    // request view in both layouts, both themes and both sizes: nothing cut or wrapped.
    await ui.click("request-save");
    await ui.shows("save-request-dialog");
    await ui.replace("save-request-name", "Look up a user");
    await ui.click("save-request-new-collection");
    await ui.shows("save-request-new-collection-name");
    await ui.type("save-request-new-collection-name", "Shop API");
    await ui.click("save-request-new-collection-create");
    await waitFor(ui.driver, () => ui.enabled("save-request-submit"), { what: "the new collection chosen" });
    await ui.click("save-request-submit");
    await waitFor(ui.driver, async () => (await ui.driver.findElements({ css: '[data-testid="save-request-dialog"]' })).length === 0, { what: "the dialog closed" });
    await sendTo(ui, "/json");
    await statusShown(ui);
    await ui.shows("response-save-example");
    // Out of the way of the screenshots: the "Request saved" toast.
    for (const toast of await ui.driver.findElements({ css: '[data-testid="toast"] button' })) await toast.click();
    await waitFor(ui.driver, async () => (await ui.driver.findElements({ css: '[data-testid="toast"]' })).length === 0, { what: "no toast" });
    for (const layout of ["right", "below"]) {
      if ((await ui.find("layout-toggle").getAttribute("data-layout")) !== layout) {
        await ui.click("layout-toggle");
        await waitFor(ui.driver, async () => (await ui.find("layout-toggle").getAttribute("data-layout")) === layout, { what: `the response ${layout}` });
      }
      for (const name of ["dark", "light"]) {
        await chooseTheme(ui, name);
        for (const [width, height] of SIZES) {
          await resize(app, ui, width, height);
          const where = `${layout}, ${name}, ${width} x ${height}`;
          assert.deepEqual(await ui.driver.executeScript(headerBarFaults), [], where);
          assert.deepEqual(await ui.driver.executeScript(requestViewFaults), [], where);
          await ui.screenshot(`send-${name}-saved-${layout}-${width}x${height}`);
        }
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
    // The newest first (the cancelled send left nothing).
    const urls = await Promise.all(rows.map(async (row) => (await row.findElement({ css: ".vl-history-open" })).getAttribute("title")));
    const paths = ["/json", "/json", "/json", "/users/42/orders?status=open", "/tall-image", "/html", "/json", "/large-json", "/json"];
    assert.deepEqual(urls, paths.map((path) => `${serverUrl}${path}`));

    // In the narrowest sidebar the rows still tell the entries apart: the server part, the same in
    // every row, gives way before the path, and the method, status and time stay whole.
    await ui.driver.executeScript(`document.querySelector('[data-testid="workbench-sidebar-separator"]').focus();`);
    let width = null;
    for (;;) {
      await ui.type("workbench-sidebar-separator", Key.ARROW_LEFT);
      const now = (await ui.rect("workbench-sidebar-a")).width;
      if (now === width) break;
      width = now;
    }
    for (const name of ["dark", "light"]) {
      await chooseTheme(ui, name);
      const { faults, hostsCut } = await ui.driver.executeScript(historyRowFaults);
      assert.deepEqual(faults, [], `${name}, the sidebar ${width} px wide`);
      assert.equal(hostsCut, paths.length, "every row's server part gave way");
      await ui.screenshot(`send-${name}-history-narrow`);
    }
    await rows[6].findElement({ css: ".vl-history-open" }).click();
    await ui.shows("response-from-history");
    assert.equal(await ui.value("request-url"), `${serverUrl}/json`);
    assert.equal(await statusShown(ui), "200 OK");
    await ui.screenshot("send-light-from-history");

    // A body over 5 MiB shows as plain rows; Find searches the whole of it and moves to each match.
    await sendTo(ui, "/huge");
    await statusShown(ui);
    await ui.shows("response-find", SLOW);
    await ui.click("response-find");
    await ui.shows("response-find-input");
    await ui.type("response-find-input", "needle");
    await waitFor(ui.driver, async () => (await ui.text("response-find-count")) === "1 of 2", { what: "the two matches", ...SLOW });
    await ui.type("response-find-input", Key.ENTER);
    await waitFor(ui.driver, async () => (await ui.text("response-find-count")) === "2 of 2", { what: "the last match" });
    assert.equal(await ui.text("response-find-match"), "needle");
    for (const name of ["dark", "light"]) {
      await chooseTheme(ui, name);
      await ui.screenshot(`send-${name}-large-find`);
    }

    // A default timeout out of range is not kept, and the field says so.
    await ui.click("header-account");
    await ui.shows("header-settings");
    await ui.click("header-settings");
    await ui.shows("settings-dialog");
    await ui.click("settings-nav-requests");
    await ui.replace("settings-default-timeout", "600001");
    await ui.type("settings-default-timeout", Key.ENTER);
    await waitFor(ui.driver, async () => (await ui.driver.findElement({ css: '[data-testid="settings-requests"]' }).getText()).includes(TIMEOUT_REFUSED), { what: "the note" });
    for (const name of ["dark", "light"]) {
      await ui.driver.executeScript(`document.documentElement.dataset.theme = arguments[0];`, name);
      await ui.screenshot(`send-${name}-timeout-refused`);
    }
    await ui.click("dialog-close");
  } finally {
    await app.stop();
  }
});
