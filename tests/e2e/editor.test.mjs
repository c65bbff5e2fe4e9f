// The request editor in the real program: a new user composes requests in a new tab with each
// kind of body (raw JSON, URL-encoded, form-data with a text part and a file picked in the
// host's file dialog, a binary file) and sends them to a loopback server that keeps exactly the
// bytes it received; then screenshots of the request view in both layouts and themes, and of the
// files' paths once the requests are opened again from history, where they were not picked.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { once } from "node:events";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { makeHome, waitFor, windowInfo } from "./support/app.mjs";
import { startService } from "./support/service.mjs";
import { answerReplaced, launchWithService, runTool, shownAnswer, signUpThroughScreens, testId } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "my encryption passphrase";
const SLOW = { timeoutMs: 30000 };

let service;
let echo;
const received = [];
const home = makeHome();
const files = mkdtempSync(join(tmpdir(), "vl-editor-files-"));
const textFile = join(files, "notes.txt");
const binaryFile = join(files, "blob.bin");
const textBytes = Buffer.from("first line\nsecond line ünïcode\n");
const binaryBytes = Buffer.concat([randomBytes(4096), Buffer.from([0, 13, 10, 255])]);
const email = `ed-${randomBytes(4).toString("hex")}@example.test`;

before(async () => {
  writeFileSync(textFile, textBytes);
  writeFileSync(binaryFile, binaryBytes);
  service = await startService();
  echo = createServer((request, response) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => {
      received.push({ method: request.method, url: request.url, headers: request.headers, body: Buffer.concat(chunks) });
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify({ ok: true }));
    });
  });
  echo.listen(0, "127.0.0.1");
  await once(echo, "listening");
});
after(async () => {
  echo?.close();
  await service?.stop();
  home.remove();
  rmSync(files, { recursive: true, force: true });
});

const base = () => `http://127.0.0.1:${echo.address().port}`;

/** The rows of the history table in the program's database, read from outside. */
function historyRowsInStore() {
  const [database] = readdirSync(home.env.XDG_DATA_HOME, { recursive: true }).filter((name) => String(name).endsWith("velloran.db"));
  if (!database) return 0;
  return Number(execFileSync("sqlite3", [join(home.env.XDG_DATA_HOME, String(database)), "SELECT count(*) FROM history;"]).toString().trim());
}

/** Sends the tab's request and answers what arrived at `path`, once its answer is shown. */
async function sendAndArrived(ui, path) {
  const last = await shownAnswer(ui);
  await ui.click("request-send");
  await waitFor(ui.driver, async () => received.some((r) => r.url === path), { what: `a request to ${path}`, ...SLOW });
  // The last answer stays until this one is in (a quick one shows no loading state between).
  await answerReplaced(ui, last, `the answer from ${path}`);
  await ui.shows("response-status", SLOW);
  return received.find((r) => r.url === path);
}

/**
 * Chooses a file in the host's own file dialog, as a user would: the location field, the path,
 * Enter. A dialog that has only just appeared may not take keys yet; then the keys go again.
 */
async function pickInHostDialog(app, path) {
  const env = { ...process.env, DISPLAY: app.display };
  const dialog = () => windowInfo(app.display, "Open File");
  await waitFor(app.driver, async () => (await dialog())?.viewable === true, { what: "the file dialog", ...SLOW });
  await waitFor(
    app.driver,
    async () => {
      const open = await dialog();
      if (open === null) return true;
      await runTool("xdotool", ["windowactivate", "--sync", open.id], env);
      await runTool("xdotool", ["key", "--clearmodifiers", "ctrl+l", "ctrl+a"], env);
      await runTool("xdotool", ["type", "--delay", "20", path], env);
      await runTool("xdotool", ["key", "Return"], env);
      return waitFor(app.driver, async () => (await dialog()) === null, { what: "the file dialog to close", timeoutMs: 3000 }).then(
        () => true,
        () => false,
      );
    },
    { what: "the file dialog to take the path", ...SLOW },
  );
}

/** The text an element holds, whether or not the driver counts it as shown (a cell that clips it). */
/** Which files' notes, or their remove buttons, are cut in the body editor. */
const fileNoteFaults = `
  const faults = [];
  for (const note of document.querySelectorAll('[data-testid="body-binary-note"], [data-testid^="formdata-unpicked-"], [data-testid^="formdata-missing-"]')) {
    if (note.scrollWidth > note.clientWidth + 0.5 || note.scrollHeight > note.clientHeight + 0.5) faults.push(note.textContent + " is cut");
    const cell = note.closest("td") ?? note.parentElement;
    const box = cell.getBoundingClientRect();
    const r = note.getBoundingClientRect();
    if (r.right > box.right + 0.5 || r.bottom > box.bottom + 0.5) faults.push(note.textContent + " runs out of its place");
  }
  for (const button of document.querySelectorAll('[data-testid^="formdata-file-"] button')) {
    const cell = button.closest("td").getBoundingClientRect();
    const r = button.getBoundingClientRect();
    if (r.width === 0 || r.right > cell.right + 0.5) faults.push("a file's remove button is cut");
  }
  return faults;`;
const textOf = (driver, id) => driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null;`);

/** The multipart parts of a body: name, file name, content type and the exact bytes. */
function multipartParts(body, contentType) {
  const boundary = /boundary=("?)([^";]+)\1/.exec(contentType)?.[2];
  assert.ok(boundary, `a boundary in ${contentType}`);
  const parts = [];
  const marker = Buffer.from(`--${boundary}`);
  let at = body.indexOf(marker);
  while (at >= 0) {
    const start = at + marker.length;
    if (body.subarray(start, start + 2).toString() === "--") break;
    const next = body.indexOf(marker, start);
    const part = body.subarray(start + 2, next - 2);
    const split = part.indexOf("\r\n\r\n");
    const head = part.subarray(0, split).toString();
    parts.push({
      name: /name="([^"]*)"/.exec(head)?.[1],
      filename: /filename="([^"]*)"/.exec(head)?.[1] ?? null,
      type: /content-type:\s*([^\r\n]+)/i.exec(head)?.[1] ?? null,
      bytes: part.subarray(split + 4),
    });
    at = next;
  }
  return parts;
}

test("a new tab sends each kind of body exactly as composed", async () => {
  const { app, ui } = await launchWithService(home, service.url);
  const { driver } = app;
  const codeEditor = (id) => driver.findElement(By.css(`[data-testid="${id}"] .cm-content`));
  const method = async (name) => {
    await ui.click("request-method");
    await ui.click(`method-option-${name}`);
  };
  try {
    await signUpThroughScreens(ui, service, { email, password: PASSWORD, passphrase: PASSPHRASE });
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);

    await ui.click("tabs-new");
    await ui.shows("request-editor");
    assert.equal(await ui.enabled("request-save"), true, "a new draft can be saved");

    // Raw JSON.
    await method("POST");
    await ui.type("request-url", `${base()}/raw?x=1`);
    assert.equal(await ui.text("request-tab-params"), "Params (1)");
    await ui.click("request-tab-body");
    await ui.click("body-mode-raw");
    const json = '{"name":"Wren","list":[1,2,3],"text":"a\\"b"}';
    await codeEditor("body-raw-editor").click();
    await codeEditor("body-raw-editor").sendKeys(json);
    const raw = await sendAndArrived(ui, "/raw?x=1");
    assert.equal(raw.method, "POST");
    assert.equal(raw.body.toString("utf8"), json);
    assert.equal(raw.headers["content-type"], "application/json");

    // URL-encoded fields.
    await ui.replace("request-url", `${base()}/form`);
    await ui.click("body-mode-urlencoded");
    await ui.type("urlencoded-key-0", "greeting");
    await ui.type("urlencoded-value-0", "hello");
    await ui.type("urlencoded-key-1", "n");
    await ui.type("urlencoded-value-1", "42");
    const form = await sendAndArrived(ui, "/form");
    assert.equal(form.body.toString("utf8"), "greeting=hello&n=42");
    assert.equal(form.headers["content-type"], "application/x-www-form-urlencoded");

    // Multipart: a text part and a file chosen in the host's dialog.
    await ui.replace("request-url", `${base()}/multipart`);
    await ui.click("body-mode-formdata");
    await ui.type("formdata-key-0", "note");
    await ui.type("formdata-value-0", "plain text");
    await ui.type("formdata-key-1", "upload");
    await driver.findElement(By.css('[data-testid="formdata-kind-1"] option[value="file"]')).click();
    await ui.click("formdata-select-1");
    await pickInHostDialog(app, textFile);
    await waitFor(driver, async () => (await textOf(driver, "formdata-file-1"))?.includes("notes.txt"), { what: "the chosen file" });
    const multipart = await sendAndArrived(ui, "/multipart");
    const parts = multipartParts(multipart.body, multipart.headers["content-type"]);
    assert.deepEqual(
      parts.map((p) => [p.name, p.filename]),
      [
        ["note", null],
        ["upload", "notes.txt"],
      ],
    );
    assert.equal(parts[0].bytes.toString("utf8"), "plain text");
    assert.ok(parts[1].bytes.equals(textBytes), "the file's bytes");

    // A binary file.
    await ui.replace("request-url", `${base()}/binary`);
    await method("PUT");
    await ui.click("body-mode-binary");
    assert.equal(await textOf(driver, "body-binary-file"), "No file selected");
    await ui.click("body-binary-select");
    await pickInHostDialog(app, binaryFile);
    await waitFor(driver, async () => (await textOf(driver, "body-binary-file")) === binaryFile, { what: "the chosen binary file, by its full path" });
    const binary = await sendAndArrived(ui, "/binary");
    assert.equal(binary.method, "PUT");
    assert.ok(binary.body.equals(binaryBytes), "the binary file's bytes");
    // The program is stopped as a crash stops it, and the next test reads these sends from history:
    // the last one is written to the device's store after its answer is shown.
    await waitFor(driver, () => historyRowsInStore() === 4, { what: "the four sends in the device's history" });
  } finally {
    await app.stop();
  }
});

test("screenshots of the request view in both layouts and themes", async () => {
  const { app, ui } = await launchWithService(home, service.url);
  const { driver } = app;
  try {
    await ui.shows("workbench", SLOW);
    // The draft tab of the first test comes back from the device's store.
    await ui.shows("request-editor", SLOW).catch(() => ui.click("tabs-new"));
    await ui.shows("request-editor");
    const theme = async (name) => {
      await ui.click("header-account");
      await ui.click("header-settings");
      await ui.shows("settings-dialog");
      await ui.click("settings-nav-appearance");
      await ui.click(`settings-theme-${name}`);
      await ui.click("dialog-close");
      await waitFor(driver, async () => (await driver.findElements(testId("settings-dialog"))).length === 0, { what: "closed" });
    };
    const layout = async (name) => {
      if ((await ui.find("layout-toggle").getAttribute("data-layout")) !== name) await ui.click("layout-toggle");
      await waitFor(driver, async () => (await ui.find("layout-toggle").getAttribute("data-layout")) === name, { what: name });
    };
    for (const name of ["dark", "light"]) {
      await theme(name);
      for (const where of ["below", "right"]) {
        await layout(where);
        for (const [width, height] of [
          [1280, 800],
          [1024, 640],
        ]) {
          await ui.resize(width, height);
          await ui.click("request-tab-headers");
          await ui.screenshot(`request-${where}-${name}-${width}x${height}`);
        }
      }
    }
    for (const section of ["body", "scripts", "settings"]) {
      // In a narrow editor the strip of sections scrolls, as it does for a user.
      await driver.executeScript(`document.querySelector('[data-testid="request-tab-${section}"]').scrollIntoView({ inline: "nearest" });`);
      await ui.click(`request-tab-${section}`);
      await ui.screenshot(`request-${section}`);
    }

    // Sent again from history, the files are named but were not picked for the new request here:
    // the editor says so beside each path.
    await ui.click("rail-history");
    await ui.shows("history-panel");
    const reopen = async (path) => {
      // The panel shows before its entries are read from the device's store.
      const row = By.css(`[data-testid^="history-row-"] .vl-history-open[title$="${path}"]`);
      await waitFor(driver, async () => (await driver.findElements(row)).length > 0, { what: `the ${path} entry in history` });
      await driver.findElement(row).click();
      await waitFor(driver, async () => (await ui.value("request-url"))?.endsWith(path), { what: `the ${path} entry open` });
      await driver.executeScript(`document.querySelector('[data-testid="request-tab-body"]').scrollIntoView({ inline: "nearest" });`);
      await ui.click("request-tab-body");
    };
    await reopen("/binary");
    await waitFor(driver, async () => (await textOf(driver, "body-binary-note")) === "Not picked for this request on this device", { what: "the binary file's note" });
    assert.deepEqual(await driver.executeScript(fileNoteFaults), [], "the binary file");
    for (const name of ["dark", "light"]) {
      await theme(name);
      await ui.screenshot(`request-binary-unpicked-${name}`);
    }
    await reopen("/multipart");
    await ui.shows("formdata-unpicked-1");
    assert.deepEqual(await driver.executeScript(fileNoteFaults), [], "the form-data file");
    for (const name of ["dark", "light"]) {
      await theme(name);
      await ui.screenshot(`request-formdata-unpicked-${name}`);
    }
  } finally {
    await app.stop();
  }
});
