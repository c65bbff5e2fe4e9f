import "./app/earlyStart";
import "./platform/idleCallback";
import "./shared/zodConfig";
import { boot } from "./app/boot";

void boot();

// The web view reports automation only when the program was started with `--automation`.
if (navigator.webdriver) {
  void import("./scripts/automation").then((m) => m.exposeScriptRunner());
  void import("./request/oauth2Automation").then((m) => m.exposeOAuth2Flows());
  void import("./app/update/updateAutomation").then((m) => m.exposeUpdates());
  void import("./workspace/search/automation").then((m) => m.exposeWorkspaceItems());
  void import("./workspace/tabs/automation").then((m) => m.exposeTabs());
  void import("./sync/automation").then((m) => m.exposeBridge());
}
