// The program starts from its embedded interface, answers IPC from its own page only, keeps to
// one instance and hands links over.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { once } from "node:events";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { launchApp, runProgram, invokeInPage, sendSpec, waitFor, windowInfo, buildDir } from "./support/app.mjs";

let app;

before(async () => {
  app = await launchApp();
});

after(async () => {
  await app?.stop();
});

test("the page loads from the embedded assets and reaches app_info", async () => {
  const { driver } = app;
  assert.equal(await driver.getTitle(), "Velloran");
  assert.match(await driver.getCurrentUrl(), /^app:\/\/localhost\/index\.html/);
  const info = await invokeInPage(driver, "app_info");
  assert.equal(info.ok, true, info.text);
  const parsed = JSON.parse(info.text);
  assert.deepEqual(Object.keys(parsed), ["version", "platform", "deviceName", "updatesEnabled"]);
  assert.equal(parsed.version, "0.11.4");
  assert.equal(parsed.platform, "linux");
  assert.equal(parsed.updatesEnabled, false);
  // No stored session: the boot route ends on the sign-in screen.
  await waitFor(driver, async () => (await driver.findElements(By.css("[data-testid=sign-in-screen]"))).length === 1, {
    what: "the sign-in screen",
  });
  assert.match(await driver.getCurrentUrl(), /#\/sign-in$/);
});

test("the window is shown at 1280 x 800", async () => {
  await waitFor(app.driver, async () => (await windowInfo(app.display))?.viewable, { what: "a visible window" });
  const info = await windowInfo(app.display);
  assert.equal(info.width, 1280);
  assert.equal(info.height, 800);
});

test("IPC refuses what the permission set withholds", async () => {
  const cases = [
    ["sql.close", "Command sql.close not allowed by ACL"],
    ["process.exit", "Command process.exit not allowed by ACL"],
    ["http-send", "Command http-send not found"],
  ];
  for (const [command, message] of cases) {
    const answer = await invokeInPage(app.driver, command);
    assert.equal(answer.ok, false, command);
    assert.equal(answer.text, message);
  }
  const missing = await invokeInPage(app.driver, "event.listen", {});
  assert.equal(missing.ok, false);
});

test("the policy refuses page fetches to other ports, and navigation away is refused", async () => {
  let hits = 0;
  const server = createServer((_req, res) => {
    hits += 1;
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.end("hello");
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const url = `http://127.0.0.1:${server.address().port}/`;
  try {
    const result = await app.driver.executeAsyncScript(
      `const done = arguments[1];
       fetch(arguments[0]).then(() => done("fetched"), (e) => done("refused: " + e));`,
      url,
    );
    assert.match(result, /^refused/);

    const before = await app.driver.getCurrentUrl();
    await app.driver.executeScript(`window.location.href = arguments[0];`, url);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.driver.getCurrentUrl(), before);
    assert.equal(hits, 0);
  } finally {
    server.close();
  }
});

test("IPC serves our page only: content of another origin inside it reaches no host command", async () => {
  // Each call asks the host to fetch this server: a hit is a command that ran.
  const hits = [];
  const server = createServer((req, res) => {
    hits.push(req.url);
    const spec = JSON.stringify({ spec: sendSpec(`${base}/from-the-outside-page`) });
    res.setHeader("Content-Type", "text/html");
    res.end(`<script>fetch("ipc://localhost/http_send", { method: "POST", body: ${JSON.stringify(spec)} });</script>`);
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const base = `http://127.0.0.1:${server.address().port}`;
  const { driver } = app;
  const callFromHere = (path) =>
    driver.executeAsyncScript(
      `const [spec, done] = arguments;
       fetch("ipc://localhost/http_send", { method: "POST", body: JSON.stringify({ spec }) })
         .then(async (r) => done(r.status + " " + (await r.text()).slice(0, 60)), (e) => done("failed: " + e));`,
      sendSpec(`${base}${path}`),
    );
  try {
    assert.match(await callFromHere("/from-our-page"), /^200 /);
    assert.deepEqual(hits, ["/from-our-page"]);

    // Frames the page could make: text of its own, sandboxed as the response preview is (but with
    // scripts allowed), and a page of the loopback server.
    await driver.executeScript(
      `for (const [id, attrs] of arguments[0]) {
         const frame = document.createElement("iframe");
         frame.id = id;
         for (const [name, value] of Object.entries(attrs)) frame.setAttribute(name, value);
         document.body.append(frame);
       }`,
      [
        ["vl-test-sandboxed", { sandbox: "allow-scripts", srcdoc: "<p>a response</p>" }],
        ["vl-test-outside", { src: `${base}/outside-page` }],
      ],
    );
    await driver.switchTo().frame(await driver.findElement(By.id("vl-test-sandboxed")));
    assert.equal(await driver.executeScript(`return origin;`), "null");
    assert.match(await callFromHere("/from-a-sandboxed-frame"), /^failed: /);
    await driver.switchTo().defaultContent();
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(hits, ["/from-our-page"], "neither the sandboxed frame's call nor the outside page ran");
  } finally {
    await driver.switchTo().defaultContent();
    await driver.executeScript(`document.querySelectorAll('[id^="vl-test-"]').forEach((f) => f.remove());`);
    server.close();
  }
});

test("a second launch hands its link over and exits 0", async () => {
  const current = async () => JSON.parse((await invokeInPage(app.driver, "deep_link.get_current")).text);
  assert.equal(await current(), null);
  const link = "velloran://open/item/0199d1c0-0000-7000-8000-000000000001";
  const second = await runProgram([link], app.env);
  assert.equal(second.code, 0, second.stderr);
  await waitFor(app.driver, async () => (await current())?.[0] === link, { what: "the handed-over link" });

  // Two arguments, or another scheme: only the window is raised, the link stays.
  for (const args of [["velloran://a", "velloran://b"], ["https://example.com/"], []]) {
    const other = await runProgram(args, app.env);
    assert.equal(other.code, 0, other.stderr);
  }
  assert.deepEqual(await current(), [link]);
});

test("both themes render; screenshots are kept for a look", async () => {
  const dir = join(buildDir, "screenshots");
  mkdirSync(dir, { recursive: true });
  for (const theme of ["light", "dark"]) {
    await app.driver.executeScript(`localStorage.setItem("vl.theme", arguments[0]); location.reload();`, theme);
    await waitFor(app.driver, async () => (await app.driver.findElements(By.css("[data-testid=sign-in-screen]"))).length === 1, {
      what: `the sign-in screen in the ${theme} theme`,
    });
    await new Promise((r) => setTimeout(r, 300));
    execFileSync("import", ["-window", "root", join(dir, `sign-in-${theme}.png`)], { env: { ...process.env, DISPLAY: app.display } });
  }
});
