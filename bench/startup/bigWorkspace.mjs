// A signed-up user whose workspace holds many items, for the benchmarks that need one: the user
// signs up and creates a workspace through the program, then the items are sent as another
// device of that user would send them.

import { execFileSync } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { repoRoot } from "../../tests/e2e/support/app.mjs";
import { launchWithService, signUpThroughScreens, waitingToType } from "../../tests/e2e/support/ui.mjs";

/** The filler and the interface code it uses as one module, so they share one crypto library. */
async function fillerBundle() {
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

/** Signs `account` up in the program kept in `home`, fills its new workspace with `items` items; answers the workspace id. */
export async function userWithItems(service, home, account, items) {
  const { app, ui } = await launchWithService(home, service.url);
  let workspaceId;
  try {
    await signUpThroughScreens(waitingToType(ui), service, account);
    await ui.shows("onboarding-screen", { timeoutMs: 30000 });
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", { timeoutMs: 30000 });
    workspaceId = (await ui.route()).replace("/w/", "");
  } finally {
    await app.stop();
  }
  execFileSync("node", [await fillerBundle(), service.url, account.email, account.password, account.passphrase, workspaceId, String(items)], {
    stdio: "inherit",
  });
  return workspaceId;
}
