// Finds a folder of the shared corpus for the acceptance tests: VELLORAN_CORPUS when set,
// otherwise ../shared/corpus beside the checkout. Without it the tests are skipped on a
// developer's machine, but a CI run (CI=true) fails: there the corpus is always laid out.
import { existsSync } from "node:fs";
import { join, resolve } from "node:path";

export function corpusFolder(name: string): string | undefined {
  const roots = [process.env.VELLORAN_CORPUS, resolve(__dirname, "../../../../shared/corpus")];
  const found = roots.map((root) => root && join(root, name)).find((dir): dir is string => !!dir && existsSync(dir));
  if (!found) {
    const message = `the ${name} corpus is not found (set VELLORAN_CORPUS to the corpus folder)`;
    if (process.env.CI === "true") throw new Error(message);
    console.warn(`${message}; its acceptance tests are skipped.`);
  }
  return found;
}
