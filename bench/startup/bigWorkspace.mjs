// A signed-up user whose workspace holds many items, for the benchmarks that need one: the user
// signs up and creates a workspace through the program, then the items are sent as another
// device of that user would send them.

import { execFileSync } from "node:child_process";
import { launchWithService, signUpThroughScreens } from "../../tests/e2e/support/ui.mjs";
import { fillerBundle } from "./filler.mjs";

/**
 * Signs `account` up in the program kept in `home`, fills its new workspace with `items` items (the
 * filler's further arguments, such as a tree's shape, in `shape`); answers the workspace id.
 */
export async function userWithItems(service, home, account, items, shape = []) {
  const { app, ui } = await launchWithService(home, service.url);
  let workspaceId;
  try {
    await signUpThroughScreens(ui, service, account);
    await ui.shows("onboarding-screen", { timeoutMs: 30000 });
    await ui.click("onboarding-workspace-submit");
    await ui.shows("workbench", { timeoutMs: 30000 });
    workspaceId = (await ui.route()).replace("/w/", "");
  } finally {
    await app.stop();
  }
  execFileSync("node", [await fillerBundle(), service.url, account.email, account.password, account.passphrase, workspaceId, String(items), ...shape.map(String)], {
    stdio: "inherit",
  });
  return workspaceId;
}
