// A benchmark's entry module bundled into one script for the program's page, which the web-view
// benchmarks hand to the page through the driver.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { repoRoot } from "../../tests/e2e/support/app.mjs";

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
