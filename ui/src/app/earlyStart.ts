// The first of the page's modules to run. A returning user's start needs the same things every
// time: the host's answers to a few reads, the code that opens envelopes without the
// cryptographic library (which is loaded once the workbench is shown) and the workbench's code.
// They are asked for here, before the rest of the page's script is run, and arrive while it is;
// this module imports nothing that has to run first.
import { lastUserId } from "../account/lastUser";
import { loadCryptoWithoutLibraryOnce } from "../crypto/sodium";
import { callEarly } from "../platform/earlyCalls";
import { DATABASE_NAME } from "../platform/desktopBridge";

/** The credential-store entries a returning user's start reads; the names their owners read. */
export const earlyStoredNames = (userId: string): string[] => [
  "vl.refreshToken",
  "vl.deviceId",
  `vl.localDbKey.${userId}`,
  `vl.userPrivateKey.${userId}`,
];

export function startEarly(): void {
  const last = lastUserId();
  if (!last) return;
  callEarly("app_info");
  callEarly("sql.load", { db: DATABASE_NAME });
  for (const key of earlyStoredNames(last)) callEarly("secure_store_get", { key });
  void loadCryptoWithoutLibraryOnce().catch(() => undefined);
  void import("./WorkspaceRoute").catch(() => undefined);
}

startEarly();
