// Environments and variable-aware inputs in the real program against the development service:
// an owner makes an environment and globals, completes and replaces references, looks at a
// secret through the hover card and edits a value from it; a viewer in a second window sees the
// edit after sync, and gets no completion in the read-only table. The panel, the editor, the
// quick look, the completion list and the hover card are photographed in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { Key, Origin } from "selenium-webdriver";
import { makeHome, waitFor } from "./support/app.mjs";
import { serviceForFile } from "./support/service.mjs";
import { launchWithService, signInAndSetUpEncryption, testId } from "./support/ui.mjs";

const PASSWORD = "correct horse 1";
const PASSPHRASE = "a long enough passphrase";
const MASK = "\u2022".repeat(6);
const slow = { timeoutMs: 60000 };
const homes = [makeHome(), makeHome()];
const service = serviceForFile(...homes);
const call = (...args) => service.call(...args);
const device = (n) => ({ deviceId: `0190a000-0000-7000-8000-0000000000${n}`, name: "e2e", platform: "linux", appVersion: "0.0.0" });

function withExtras(ui) {
  const { driver } = ui;
  const script = (body, ...args) => driver.executeScript(body, ...args);
  return {
    ...ui,
    gone: (id) => waitFor(driver, async () => (await driver.findElements(testId(id))).length === 0, { what: `${id} gone` }),
    content: (id) => script(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? "";`),
    async screenshot(name) {
      // Menus and popups fade in.
      await sleep(300);
      await ui.screenshot(name);
    },
    theme: (theme) => script(`document.documentElement.dataset.theme = arguments[0];`, theme),
    /** The names the suggestion list offers, in order. */
    suggestions: () => script(`return [...document.querySelectorAll('[data-testid="var-suggest"] [role="option"] .vl-var-suggest-name')].map((e) => e.textContent);`),
    async valueIs(id, expected) {
      await waitFor(driver, async () => (await ui.value(id)) === expected, { what: `${id} holding ${expected}` });
    },
    /** Puts the caret at an offset of the field, and moves it one to the right as the arrow key does. */
    async caretBefore(id, offset) {
      await (await ui.find(id)).click();
      await script(`document.querySelector('[data-testid="${id}"]').setSelectionRange(arguments[0], arguments[0]);`, offset - 1);
      await (await ui.find(id)).sendKeys(Key.ARROW_RIGHT);
    },
    /** Rests the pointer on the marked reference of that name in the field. */
    async hover(id, name) {
      // The marks lie under the input, so the pointer goes to their place on the screen.
      const box = await ui.rect(`[data-testid="${id}-marks"] [data-var-name="${name}"]`);
      const x = Math.round(box.left + box.width / 2);
      const y = Math.round(box.top + box.height / 2);
      await driver.actions().move({ origin: Origin.VIEWPORT, x: x - 3, y }).move({ origin: Origin.VIEWPORT, x, y }).perform();
    },
    async pointerAway() {
      await driver.actions().move({ origin: Origin.VIEWPORT, x: 5, y: 400 }).perform();
    },
    escape: () => driver.actions().sendKeys(Key.ESCAPE).perform(),
  };
}

const user = async (name) => {
  const email = `${name}-${randomBytes(3).toString("hex")}@example.test`;
  await call("POST", "/dev/users", { email, password: PASSWORD, firstName: name, lastName: "Tester" });
  return email;
};

test("environments, completion, the hover card and a viewer who sees the edit", async () => {
  const ownerEmail = await user("owner");
  const viewerEmail = await user("viewer");
  const owner = await launchWithService(homes[0], service.url);
  const viewer = await launchWithService(homes[1], service.url);
  const ui = withExtras(owner.ui);
  const vi = withExtras(viewer.ui);
  try {
    await signInAndSetUpEncryption(ui, { email: ownerEmail, password: PASSWORD, passphrase: PASSPHRASE });
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", slow);
    const workspaceId = (await ui.driver.getCurrentUrl()).replace(/^.*#\/w\//, "");

    // The environment: made from the panel, renamed in place, given two variables, one secret.
    await ui.click("rail-environments");
    await ui.shows("env-empty");
    await ui.click("env-new");
    await ui.shows("env-rename-input");
    await ui.replace("env-rename-input", "Dev");
    await ui.type("env-rename-input", Key.ENTER);
    const envId = await ui.driver.executeScript(`return document.querySelector('[data-testid^="env-editor-"]').dataset.testid.slice("env-editor-".length);`);
    await waitFor(ui.driver, async () => (await ui.content("env-name")) === "Dev", { what: "the new name" });
    await ui.type("env-key-0", "baseUrl");
    await ui.valueIs("env-key-0", "baseUrl");
    await ui.type("env-value-0", "https://api.test");
    await ui.type("env-key-1", "token");
    await ui.type("env-value-1", "s3cret-token");
    await ui.click("env-secret-1");
    await ui.type("env-key-2", "users");
    await ui.type("env-value-2", "{{baseUrl}}/users");
    await ui.gone("var-suggest");
    assert.equal(await (await ui.find("env-value-1")).getAttribute("type"), "password");
    await ui.click("env-save");
    await ui.click("env-set-active");
    await ui.shows("env-active-badge");
    await ui.shows("env-active-check");
    assert.match(await ui.content("header-env-select"), /Dev/);

    // The globals: "{{" lists the scopes' variables, then the dynamic ones; typing narrows.
    await ui.click("env-globals");
    await ui.shows("globals-note");
    assert.equal((await ui.driver.findElements(testId("env-set-active"))).length, 0);
    await ui.type("env-key-0", "url");
    await ui.type("env-value-0", "{{");
    await ui.shows("var-suggest");
    const all = await ui.suggestions();
    assert.deepEqual(all.slice(0, 4), ["baseUrl", "token", "users", "$guid"]);
    assert.ok(all.includes("$randomAlphaNumeric"));
    for (const theme of ["dark", "light"]) {
      await ui.theme(theme);
      await ui.screenshot(`variables-completion-${theme}`);
    }
    await ui.type("env-value-0", "bA");
    await waitFor(ui.driver, async () => (await ui.suggestions()).join() === "baseUrl", { what: "the list narrowed to baseUrl" });
    await ui.type("env-value-0", Key.ENTER);
    await ui.valueIs("env-value-0", "{{baseUrl}}");
    await ui.gone("var-suggest");

    // Accepting inside a closed reference replaces its name and keeps one pair of braces.
    await ui.type("env-key-1", "auth");
    await ui.type("env-value-1", "Bearer {{old}}");
    await ui.caretBefore("env-value-1", "Bearer {{o".length);
    await ui.shows("var-suggest-token");
    await ui.click("var-suggest-token");
    await ui.valueIs("env-value-1", "Bearer {{token}}");
    assert.equal(await ui.driver.executeScript(`return document.querySelector('[data-testid="env-value-1"]').selectionStart;`), "Bearer {{token}}".length);
    await ui.type("env-value-1", " {{missing}}");
    await ui.click("env-save");
    await waitFor(ui.driver, async () => !(await ui.enabled("env-save")), { what: "the globals saved" });
    assert.equal(await ui.driver.executeScript(`return document.querySelector('[data-testid="env-value-1-marks"] [data-var-name="missing"]').dataset.varState;`), "invalid");
    assert.equal(await ui.driver.executeScript(`return document.querySelector('[data-testid="env-value-1-marks"] [data-var-name="token"]').dataset.varState;`), "valid");

    // The hover card masks the secret until revealed; a missing name offers to add it.
    await ui.hover("env-value-1", "missing");
    await ui.shows("var-hover-missing");
    await ui.shows("var-hover-add");
    await ui.pointerAway();
    await ui.gone("var-hover");
    await ui.hover("env-value-1", "token");
    await ui.shows("var-hover-value");
    assert.equal(await ui.text("var-hover-value"), MASK);
    assert.equal(await ui.text("var-hover-scope"), "Environment");
    for (const theme of ["dark", "light"]) {
      await ui.theme(theme);
      await ui.screenshot(`variables-hover-${theme}`);
    }
    await ui.click("var-hover-reveal");
    await waitFor(ui.driver, async () => (await ui.text("var-hover-value")) === "s3cret-token", { what: "the revealed value" });

    // The quick look lists the active environment and the globals, secrets masked.
    await ui.click("header-env-quicklook");
    await ui.shows("env-quicklook");
    assert.equal(await ui.content("env-quicklook-row-environment-token"), `token${MASK}`);
    assert.equal(await ui.content("env-quicklook-row-globals-url"), "url{{baseUrl}}");
    for (const theme of ["dark", "light"]) {
      await ui.theme(theme);
      await ui.screenshot(`variables-quicklook-${theme}`);
    }
    await ui.escape();
    await ui.gone("env-quicklook");

    // The viewer joins; the owner's window shares the key once it opens the workspace again.
    const ownerToken = (await call("POST", "/v1/auth/login", { email: ownerEmail, password: PASSWORD, device: device("d1") })).tokens.accessToken;
    await signInAndSetUpEncryption(vi, { email: viewerEmail, password: PASSWORD, passphrase: PASSPHRASE });
    const viewerToken = (await call("POST", "/v1/auth/login", { email: viewerEmail, password: PASSWORD, device: device("d2") })).tokens.accessToken;
    const invite = await call("POST", `/v1/workspaces/${workspaceId}/invites`, { email: viewerEmail, role: "viewer" }, ownerToken);
    await call("POST", `/v1/invites/${invite.id}/accept`, undefined, viewerToken);
    await ui.driver.executeScript(`location.reload();`);
    await ui.shows("workbench", slow);
    await waitFor(
      ui.driver,
      async () => (await call("GET", `/v1/workspaces/${workspaceId}/members`, undefined, ownerToken)).members.every((m) => m.status !== "pending_key"),
      { what: "the key shared with the viewer", timeoutMs: 60000 },
    );
    // The route is set without the old page following it (it would go home at once): the reloaded page opens there.
    await vi.driver.executeScript(`history.replaceState(history.state, "", arguments[0]); location.reload();`, `#/w/${workspaceId}`);
    await vi.shows("workbench", slow);
    await vi.click("rail-environments");
    await vi.shows(`env-row-${envId}`, slow);
    await vi.click(`env-row-${envId}`);
    await vi.shows(`env-editor-${envId}`);
    await vi.valueIs("env-value-0", "https://api.test");

    // The owner edits the value from the hover card's "Edit in Environment".
    await ui.click("rail-environments");
    await ui.click("env-globals");
    await ui.hover("env-value-0", "baseUrl");
    await ui.shows("var-hover-edit");
    assert.equal(await ui.text("var-hover-edit"), "Edit in Environment");
    await ui.click("var-hover-edit");
    await ui.shows(`env-editor-${envId}`);
    await ui.replace("env-value-0", "https://edited.test");
    await ui.click("env-save");

    // The viewer's window sees it after a pull (the window's focus asks for one), read-only,
    // and moving the caret inside a reference offers no completion there.
    await waitFor(
      vi.driver,
      async () => {
        await vi.driver.executeScript(`window.dispatchEvent(new Event("blur")); window.dispatchEvent(new Event("focus"));`);
        return (await vi.value("env-value-0")) === "https://edited.test";
      },
      { what: "the edit reaching the viewer", timeoutMs: 60000 },
    );
    assert.equal(await (await vi.find("env-value-0")).getAttribute("readonly"), "true");
    assert.equal((await vi.driver.findElements(testId("env-save"))).length, 0);
    assert.equal(await vi.value("env-value-2"), "{{baseUrl}}/users");
    assert.equal(await vi.driver.executeScript(`return document.querySelector('[data-testid="env-value-2-marks"] [data-var-name="baseUrl"]')?.dataset.varState;`), "invalid");
    await vi.caretBefore("env-value-2", "{{ba".length);
    await sleep(300);
    assert.equal((await vi.driver.findElements(testId("var-suggest"))).length, 0);
    // The same move in an editable input of the viewer's own globals lists the names.
    await vi.click("env-globals");
    await vi.type("env-key-0", "ref");
    await vi.type("env-value-0", "{{random}}");
    await vi.caretBefore("env-value-0", "{{ra".length);
    await vi.shows("var-suggest");

    // Photographs of the panel with the editor, in both themes.
    await ui.click(`env-row-${envId}`);
    await ui.shows(`env-editor-${envId}`);
    await ui.click("env-reveal-1");
    for (const theme of ["dark", "light"]) {
      await ui.theme(theme);
      await ui.screenshot(`variables-editor-${theme}`);
    }
  } catch (error) {
    await ui.screenshot("variables-failure-owner").catch(() => undefined);
    await vi.screenshot("variables-failure-viewer").catch(() => undefined);
    const focused = await ui.driver.executeScript(`return document.activeElement?.outerHTML.slice(0, 200);`).catch(() => "");
    throw new Error(`${error.stack} (focus: ${focused})`, { cause: error });
  } finally {
    await owner.app.stop();
    await viewer.app.stop();
  }
});
