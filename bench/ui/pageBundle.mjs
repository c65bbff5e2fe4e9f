// A benchmark's entry module bundled into one script and run in the program's page, for the
// web-view benchmarks.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { launchApp, repoRoot, waitFor } from "../../tests/e2e/support/app.mjs";

/** The script text of `entry` (a path from the repository root) with everything it imports. */
export async function pageBundle(entry) {
  const work = mkdtempSync(join(tmpdir(), "velloran-page-bundle-"));
  try {
    const { build } = await import(pathToFileURL(join(repoRoot, "ui", "node_modules", "rolldown", "dist", "index.mjs")).href);
    const file = join(work, "bundle.js");
    await build({ input: join(repoRoot, entry), platform: "browser", logLevel: "warn", output: { file, format: "iife", codeSplitting: false } });
    return readFileSync(file, "utf8");
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

/**
 * Starts the program, runs `entry` in its page and then `window[name](...args)`, and gives what
 * the promise it answers resolves to; the program is stopped afterwards.
 */
export async function runInPage(entry, name, ...args) {
  const bundle = await pageBundle(entry);
  const app = await launchApp();
  try {
    await waitFor(app.driver, () => app.driver.executeScript(`return document.readyState === "complete";`), { what: "the page" });
    await app.driver.executeScript(bundle);
    await app.driver.manage().setTimeouts({ script: 600_000 });
    const result = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window[arguments[0]](...Array.prototype.slice.call(arguments, 1, -1)).then(done, (e) => done({ failed: String(e && e.stack || e) }));`,
      name,
      ...args,
    );
    if (result && result.failed) throw new Error(result.failed);
    return result;
  } finally {
    await app.stop();
  }
}
