// The first of the page's modules to run. Every start needs to know whether someone is signed in
// and the first screen's faces; a returning user's start needs the same things every time: the
// host's answers to a few reads, the code that opens envelopes without the cryptographic library
// (which is loaded once the workbench is shown), the records its answers and copies are checked
// against, and the workbench's code. They are asked for here, before the rest of the page's
// script is run, and arrive while it is; this module imports nothing that has to run first.
import { lastUserId } from "../account/lastUser";
import { loadCryptoWithoutLibraryOnce } from "../crypto/sodium";
import { callEarly } from "../platform/earlyCalls";
import { loadRecords } from "../shared/api/loadRecords";
import { DATABASE_NAME } from "../platform/desktopBridge";
import { FIRST_SCREEN_FACES } from "./firstScreenFaces";

/**
 * The credential-store entries a start reads, under the names their owners read: the refresh
 * token on every start (without one the first screen is the sign-in screen), the rest for the
 * last user of this device.
 */
export const earlyStoredNames = (userId: string | null): string[] => [
  "vl.refreshToken",
  ...(userId ? ["vl.deviceId", `vl.localDbKey.${userId}`, `vl.userPrivateKey.${userId}`] : []),
];

export function startEarly(): void {
  const last = lastUserId();
  if (last) {
    callEarly("app_info");
    callEarly("sql.load", { db: DATABASE_NAME });
  }
  for (const key of earlyStoredNames(last)) callEarly("secure_store_get", { key });
  // The style sheet is in by now; the faces are decoded while the rest of the script runs.
  if (typeof document !== "undefined") for (const face of FIRST_SCREEN_FACES) document.fonts?.load(face).catch(() => undefined);
  if (!last) return;
  void loadCryptoWithoutLibraryOnce().catch(() => undefined);
  void loadRecords().catch(() => undefined);
  void import("./WorkspaceRoute").catch(() => undefined);
}

startEarly();
