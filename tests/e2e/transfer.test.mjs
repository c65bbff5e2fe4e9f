// Import and export in the real program against the development service: a Postman collection
// from the shared corpus (through the web view's file chooser) and an OpenAPI document (pasted)
// appear in the tree; the workspace is exported plain and encrypted through the host's save
// dialog, and both files are imported into a new workspace, whose own export holds the same items.
// Both dialogs are photographed in both themes at 1280 x 800. A member of the workspace, in a
// second program, sees what the owner imported once it has synced.
import assert from "node:assert/strict";
import { test, before, after } from "node:test";
import { randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { makeHome, waitFor } from "./support/app.mjs";
import { startService } from "./support/service.mjs";
import { launchWithService, runTool, signUpThroughScreens, testId } from "./support/ui.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const corpus = [process.env.VELLORAN_CORPUS, resolve(here, "../../../shared/corpus"), "/work/shared/corpus"].find((dir) => dir && existsSync(join(dir, "postman")));
const PASSWORD = "correct horse 1";
const PASSPHRASE = "a long enough passphrase";
const EXPORT_PASSPHRASE = "export passphrase 1";
const SLOW = { timeoutMs: 60000 };
const home = makeHome();
const ownerHome = makeHome();
const memberHome = makeHome();
const files = mkdtempSync(join(tmpdir(), "velloran-transfer-"));
let service;

before(async () => {
  service = await startService();
});
after(async () => {
  await service?.stop();
  home.remove();
  ownerHome.remove();
  memberHome.remove();
  rmSync(files, { recursive: true, force: true });
});

const topRows = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="collections-tree"] [role="treeitem"][aria-level="1"]')].map((row) => row.querySelector('.vl-tree-name')?.textContent ?? "");`,
  );

/** The visible rows of the tree, each its name indented by its level. */
const outline = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="collections-tree"] [role="treeitem"]')]
      .map((row) => "  ".repeat(Number(row.getAttribute("aria-level")) - 1) + (row.querySelector('.vl-tree-name')?.textContent ?? ""));`,
  );

const email = (who) => `${who}-${randomBytes(3).toString("hex")}@example.test`;

/** Signs up through the screens, once the sign-up screen's code is loaded (it loads on first use). */
async function signUp(ui, address) {
  await ui.shows("sign-in-screen", SLOW);
  await ui.click("signin-signup-link");
  await ui.shows("signup-first-name");
  await ui.driver.navigate().back();
  await signUpThroughScreens(ui, service, { email: address, password: PASSWORD, passphrase: PASSPHRASE });
}

/** Sets a text area's value as typing would, without typing a long document key by key. */
const paste = (driver, id, text) =>
  driver.executeScript(
    `const area = document.querySelector('[data-testid="' + arguments[0] + '"]');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, arguments[1]);
     area.dispatchEvent(new Event("input", { bubbles: true }));`,
    id,
    text,
  );

/** Answers the host's save dialog with a path, through the keyboard on the X display. */
async function answerSaveDialog(app, path) {
  const env = { ...process.env, DISPLAY: app.display };
  assert.equal(await runTool("xdotool", ["search", "--sync", "--name", "Save File", "windowactivate", "--sync"], env), 0, "the save dialog");
  assert.equal(await runTool("xdotool", ["key", "--clearmodifiers", "ctrl+a"], env), 0);
  assert.equal(await runTool("xdotool", ["type", "--delay", "5", path], env), 0);
  assert.equal(await runTool("xdotool", ["key", "--clearmodifiers", "Return"], env), 0);
  await waitFor(app.driver, async () => existsSync(path), { what: `${path} written`, timeoutMs: 15000 });
}

/** Items of an own-format file by place: type, payload and parent's position, without ids. */
function itemsOf(path) {
  const { items } = JSON.parse(readFileSync(path, "utf8"));
  const position = new Map(items.map((item, i) => [item.id, i]));
  return items.map(({ type, parentId, payload }) => ({ type, parent: parentId === null ? null : position.get(parentId), payload }));
}

test("import from the corpus and a pasted document, export plain and encrypted, import both into a new workspace", { skip: !corpus && "corpus not found" }, async () => {
  const { app, ui } = await launchWithService(home, service.url);
  const { driver } = ui;
  const theme = (name) => driver.executeScript(`document.documentElement.dataset.theme = arguments[0];`, name);
  const shot = async (name) => {
    await sleep(250);
    for (const mode of ["light", "dark"]) {
      await theme(mode);
      await ui.screenshot(`${name}-${mode}`);
    }
    await theme("light");
  };
  /** What the chooser would give: the driver types the path into the file input while it shows. */
  const choose = async (path) => {
    const input = `document.querySelector('[data-testid="import-file-input"]')`;
    await driver.executeScript(`${input}.hidden = false;`);
    await (await ui.find("import-file-input")).sendKeys(path);
    await driver.executeScript(`${input}.hidden = true;`);
  };
  const closed = (id) => waitFor(driver, async () => (await driver.findElements(testId(id))).length === 0, { what: `${id} closed`, timeoutMs: 30000 });
  try {
    await signUp(ui, email("io"));
    await ui.shows("onboarding-screen", SLOW);
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", SLOW);
    await ui.resize(1280, 800);

    // A Postman collection through the file chooser.
    const echo = join(corpus, "postman/v2.1.0/echo.json");
    const echoName = JSON.parse(readFileSync(echo, "utf8")).info.name;
    await ui.click("collections-import");
    await ui.shows("import-dialog");
    await choose(echo);
    await ui.shows("import-entry-0");
    assert.match(await ui.text("import-entry-type-0"), /^Postman collection · \d+ requests$/);
    // A YAML file the quick reader leaves to the full one keeps that reader's message, line and column.
    const broken = join(files, "broken.yaml");
    writeFileSync(broken, "openapi: 3.1.0\nopenapi: 3.0.3\n");
    await choose(broken);
    await ui.shows("import-entry-error-1");
    assert.equal(await ui.text("import-entry-error-1"), "The file is not valid JSON or YAML (Map keys must be unique at line 2, column 1:).");
    await shot("import-dialog-file");
    await ui.click("import-submit");
    await closed("import-dialog");
    await waitFor(driver, async () => (await topRows(driver)).includes(echoName), { what: "the collection in the tree" });

    // An OpenAPI document pasted as text.
    const petstore = readFileSync(join(corpus, "openapi/v3.0/petstore.yaml"), "utf8");
    await ui.click("collections-import");
    await ui.shows("import-dialog");
    await driver.actions().move({ origin: await ui.find("import-tab-text") }).press().release().perform();
    await ui.shows("import-raw-text");
    await paste(driver, "import-raw-text", petstore);
    await ui.shows("import-entry-0");
    assert.match(await ui.text("import-entry-type-0"), /^OpenAPI · 3 requests$/);
    await shot("import-dialog-text");
    await ui.click("import-submit");
    await closed("import-dialog");
    await waitFor(driver, async () => (await topRows(driver)).includes("Swagger Petstore"), { what: "the document in the tree" });

    // The workspace, plain and encrypted, through the settings' export section.
    const exportWorkspace = async () => {
      await ui.click("header-workspace-switcher");
      await ui.click("header-workspace-settings");
      await ui.click("ws-export");
      await ui.shows("export-dialog");
    };
    const plainFile = join(files, "plain.velloran.json");
    const sealedFile = join(files, "sealed.velloran.json");
    await exportWorkspace();
    await shot("export-dialog-plain");
    await ui.click("export-submit");
    await answerSaveDialog(app, plainFile);
    await closed("export-dialog");

    await exportWorkspace();
    await ui.click("export-encrypt");
    await ui.type("export-passphrase", EXPORT_PASSPHRASE);
    await ui.type("export-passphrase-confirm", "not the same");
    await ui.click("export-submit");
    assert.equal(await ui.text("export-error"), "The passphrases don’t match.");
    await ui.replace("export-passphrase-confirm", EXPORT_PASSPHRASE);
    await shot("export-dialog-encrypted");
    await ui.click("export-submit");
    await answerSaveDialog(app, sealedFile);
    await closed("export-dialog");
    assert.equal(JSON.parse(readFileSync(sealedFile, "utf8")).encrypted, true);

    // A new workspace takes both files: the plain one, and the encrypted one after a wrong passphrase.
    await ui.click("header-workspace-switcher");
    await ui.click("header-workspace-create");
    await ui.type("create-workspace-name", "Copy");
    await ui.click("create-workspace-submit");
    await ui.shows("collections-empty", SLOW);
    await ui.click("collections-import");
    await ui.shows("import-dialog");
    await choose(sealedFile);
    await ui.shows("import-passphrase-0");
    await ui.type("import-passphrase-0", "wrong passphrase");
    await ui.click("import-unlock-0");
    await waitFor(driver, async () => (await ui.text("import-entry-0")).includes("That passphrase is incorrect."), { what: "the wrong passphrase refused", timeoutMs: 30000 });
    await shot("import-dialog-locked");
    await ui.replace("import-passphrase-0", EXPORT_PASSPHRASE);
    await ui.click("import-unlock-0");
    await waitFor(driver, async () => (await ui.text("import-entry-type-0")).startsWith("Velloran · "), { what: "the file unlocked", timeoutMs: 30000 });
    await ui.click("import-submit");
    await closed("import-dialog");
    await waitFor(driver, async () => (await topRows(driver)).length === 2, { what: "the imported collections" });

    const copyFile = join(files, "copy.velloran.json");
    await exportWorkspace();
    await ui.click("export-submit");
    await answerSaveDialog(app, copyFile);
    await closed("export-dialog");
    assert.deepEqual(itemsOf(copyFile), itemsOf(plainFile));
  } finally {
    await app.stop();
  }
});

test("a member of the workspace sees the owner's imported items after sync", { skip: !corpus && "corpus not found" }, async () => {
  const device = { deviceId: "0190a000-0000-7000-8000-0000000000d8", name: "e2e", platform: "linux", appVersion: "0.0.0" };
  const tokenOf = async (address) => (await service.call("POST", "/v1/auth/login", { email: address, password: PASSWORD, device })).tokens.accessToken;
  const ownerEmail = email("owner");
  const memberEmail = email("member");
  const echo = join(corpus, "postman/v2.1.0/echo.json");
  const echoName = JSON.parse(readFileSync(echo, "utf8")).info.name;

  // The member signs up first, so that the owner's program finds a key to share with.
  const member = await launchWithService(memberHome, service.url);
  let owner = null;
  try {
    await signUp(member.ui, memberEmail);
    await member.ui.shows("onboarding-screen", SLOW);
    owner = await launchWithService(ownerHome, service.url);
    await signUp(owner.ui, ownerEmail);
    await owner.ui.shows("onboarding-screen", SLOW);
    await owner.ui.click("onboarding-workspace-submit");
    await owner.ui.shows("collections-empty", SLOW);
    const workspaceId = (await owner.ui.route()).replace(/^\/w\//, "");
    const invite = await service.call("POST", `/v1/workspaces/${workspaceId}/invites`, { email: memberEmail, role: "editor" }, await tokenOf(ownerEmail));
    await service.call("POST", `/v1/invites/${invite.id}/accept`, undefined, await tokenOf(memberEmail));

    const o = owner.ui;
    await o.click("collections-import");
    await o.shows("import-dialog");
    const input = `document.querySelector('[data-testid="import-file-input"]')`;
    await o.driver.executeScript(`${input}.hidden = false;`);
    await (await o.find("import-file-input")).sendKeys(echo);
    await o.driver.executeScript(`${input}.hidden = true;`);
    await o.shows("import-entry-0");
    await o.click("import-submit");
    await waitFor(o.driver, async () => (await topRows(o.driver)).includes(echoName), { what: "the collection in the owner's tree", timeoutMs: 30000 });
    await waitFor(o.driver, async () => (await o.find("statusbar-sync").getAttribute("data-status")) === "idle", { what: "the owner's import sent", timeoutMs: 30000 });

    // The owner's program shares the workspace key with the new member when its workbench opens.
    await owner.app.stop();
    owner = await launchWithService(ownerHome, service.url);
    await owner.ui.shows("collections-tree", SLOW);
    const collection = await owner.ui.driver.executeScript(`return document.querySelector('[data-testid="collections-tree"] [role="treeitem"][aria-level="1"]').dataset.treeRow;`);
    await owner.ui.click(`tree-collection-${collection}`);
    const expected = await outline(owner.ui.driver);
    assert.ok(expected.length > 2, `the owner's collection shows its items: ${expected.join(" | ")}`);

    // The member's program learns of the workspace when it asks for its list anew, as a restart does.
    const m = member.ui;
    // The route is set without the old page following it (it would go home at once): the reloaded page opens there.
    await m.driver.executeScript(`history.replaceState(history.state, "", arguments[0]); location.reload();`, `#/w/${workspaceId}`);
    await m.shows(`tree-collection-${collection}`, SLOW);
    await m.click(`tree-collection-${collection}`);
    await waitFor(m.driver, async () => (await outline(m.driver)).join("\n") === expected.join("\n"), {
      what: `the member's tree to show ${expected.join(" | ")}`,
      timeoutMs: 30000,
    });
  } finally {
    await owner?.app.stop();
    await member.app.stop();
  }
});
