import "./app/earlyStart";
import "./platform/idleCallback";
import "./shared/zodConfig";
import { afterStart, boot } from "./app/boot";
import { AUTOMATION_MARK, markOnce } from "./shared/marks";

void boot();

// The web view reports automation only when the program was started with `--automation`. The
// hooks' code (the script runner, the cryptographic library) is read once the start is over, so
// that a driven start costs what a user's does.
if (navigator.webdriver) {
  void afterStart().then(() => {
    markOnce(AUTOMATION_MARK);
    void import("./scripts/automation").then((m) => m.exposeScriptRunner());
    void import("./request/oauth2Automation").then((m) => m.exposeOAuth2Flows());
    void import("./app/update/updateAutomation").then((m) => m.exposeUpdates());
    void import("./workspace/search/automation").then((m) => m.exposeWorkspaceItems());
    void import("./workspace/tabs/automation").then((m) => m.exposeTabs());
    void import("./sync/automation").then((m) => m.exposeBridge());
  });
}
