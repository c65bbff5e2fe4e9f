// The window is made hidden and shown when its page asks; a page that never asks (one that fails
// to start) still gets a window: the host shows it, with the focus, 3 s after its start-up. A closed
// window leaves the screen at once, even while its page has not finished. The program here is the
// testbed serving a page of the test's own in place of the interface.

import { test } from "node:test";
import assert from "node:assert/strict";
import { once } from "node:events";
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeHome, programEnv, startDisplay, startProgram, testbedPath, waitFor, windowInfo } from "./support/app.mjs";

// The host's wait before it shows a window that its page left hidden.
const FALLBACK_MS = 3000;

/** A page that asks for its window at once (as the interface does once it has drawn), or never. */
function writePage(dir, asks) {
  mkdirSync(join(dir, "assets"), { recursive: true });
  const script = asks ? `<script src="/assets/ask.js"></script>` : "";
  writeFileSync(join(dir, "index.html"), `<!doctype html><html><head><meta charset="utf-8">${script}</head><body><h1>A page</h1></body></html>`);
  writeFileSync(
    join(dir, "assets", "ask.js"),
    `const ask = (command) => fetch("ipc://localhost/" + command, { method: "POST", body: JSON.stringify({ label: "main" }) });
     ask("window.show").then(() => ask("window.set_focus"));`,
  );
}

const activeWindow = (display) =>
  new Promise((resolve) => execFile("xdotool", ["getactivewindow"], { env: { ...process.env, DISPLAY: display } }, (_e, out) => resolve(String(out).trim())));

/** The start-up marks the program wrote: name to milliseconds since it started. */
const marks = (output) => Object.fromEntries([...output.matchAll(/^start-mark (\S+) ([\d.]+)$/gm)].map((m) => [m[1], Number(m[2])]));

for (const [what, asks] of [
  ["a page that asks has its window at once", true],
  ["a page that never asks has its window, with the focus, 3 s after start-up", false],
]) {
  test(what, async () => {
    const pages = mkdtempSync(join(tmpdir(), "velloran-pages-"));
    writePage(pages, asks);
    const display = await startDisplay();
    const home = makeHome();
    const program = startProgram([], programEnv(display.display, home, { VELLORAN_TESTBED_PAGES: pages, VELLORAN_START_MARKS: "1" }), testbedPath);
    try {
      await waitFor(null, async () => (await windowInfo(display.display))?.viewable, { what: "the window shown", timeoutMs: 20000 });
      const shown = marks(program.output());
      assert.ok("setup" in shown && "show" in shown, program.output());
      // The fallback's wait starts with the setup hook: before its end only the page can have asked.
      const after = shown.show - shown.setup;
      if (asks) assert.ok(after < FALLBACK_MS, `shown ${after} ms after setup`);
      else assert.ok(after >= FALLBACK_MS - 10, `shown ${after} ms after setup`);
      const window = await windowInfo(display.display);
      await waitFor(null, async () => BigInt(await activeWindow(display.display)) === BigInt(window.id), { what: "the window focused" });
    } finally {
      program.child.kill();
      await once(program.child, "exit").catch(() => undefined);
      await display.stop();
      home.remove();
      rmSync(pages, { recursive: true, force: true });
    }
  });
}

test("closing leaves the screen at once and stays off it; a page that never finishes its closing work still lets the program end", async () => {
  const pages = mkdtempSync(join(tmpdir(), "velloran-pages-"));
  writePage(pages, true);
  writeFileSync(join(pages, "assets", "ask.js"), `${readFileSync(join(pages, "assets", "ask.js"), "utf8")}\nwindow.__vlBeforeClose = () => new Promise(() => {});`);
  const display = await startDisplay();
  const home = makeHome();
  const program = startProgram([], programEnv(display.display, home, { VELLORAN_TESTBED_PAGES: pages }), testbedPath);
  try {
    await waitFor(null, async () => (await windowInfo(display.display))?.viewable, { what: "the window shown", timeoutMs: 20000 });
    const window = await windowInfo(display.display);
    const ended = once(program.child, "exit");
    // Closed before the host's own show for a page that never asks would come: that must not bring it back.
    await new Promise((resolve, reject) =>
      execFile("xdotool", ["windowactivate", "--sync", window.id, "key", "--clearmodifiers", "alt+F4"], { env: { ...process.env, DISPLAY: display.display } }, (e) => (e ? reject(e) : resolve())),
    );
    await waitFor(null, async () => !(await windowInfo(display.display))?.viewable, { what: "the window off the screen" });
    let shownAgain = false;
    let exited = false;
    void ended.then(() => (exited = true));
    while (!exited) {
      if ((await windowInfo(display.display))?.viewable) shownAgain = true;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    assert.equal(shownAgain, false, "the closing window came back");
    assert.deepEqual(await ended, [0, null]);
  } finally {
    program.child.kill();
    await display.stop();
    home.remove();
    rmSync(pages, { recursive: true, force: true });
  }
});
