// The workspace filler and the interface code it uses as one module, so they share one crypto
// library; answers the bundle's path, to run with node.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { repoRoot } from "../../tests/e2e/support/app.mjs";

export async function fillerBundle() {
  const { build } = await import(pathToFileURL(join(repoRoot, "ui", "node_modules", "rolldown", "dist", "index.mjs")).href);
  const file = join(mkdtempSync(join(tmpdir(), "velloran-bench-")), "fill.mjs");
  await build({
    input: join(repoRoot, "bench", "startup", "fillWorkspace.mts"),
    platform: "node",
    logLevel: "warn",
    output: { file, format: "esm", codeSplitting: false },
  });
  return file;
}
