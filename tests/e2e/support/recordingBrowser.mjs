// A stand-in system browser in a throwaway home: the default handler of http and https links is
// a script that writes each address it is given to a file, so a test can follow it itself.

import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

/** Installs the recording browser in `home`; answers the file of opened addresses and a reader of it. */
export function installRecordingBrowser(home) {
  const openedPages = join(home.root, "opened-pages.txt");
  const apps = join(home.env.XDG_DATA_HOME, "applications");
  mkdirSync(apps, { recursive: true });
  const script = join(home.root, "record-page.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedPages}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    join(apps, "e2e-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recording browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\nx-scheme-handler/https=e2e-browser.desktop\n",
  );
  return {
    openedPages,
    /** The addresses opened so far, oldest first. */
    pages: () => (existsSync(openedPages) ? readFileSync(openedPages, "utf8").trim().split("\n").filter(Boolean) : []),
  };
}
