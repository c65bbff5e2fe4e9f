// Only loaded when the web view is driven by automation (the program was started with
// `--automation`): gives end-to-end tests a desktop bridge as the interface makes it, over the
// program's own IPC and with the interface's own local store, once the cryptographic library
// the store's cipher needs is ready.
import { loadCrypto } from "../crypto/sodium";
import { localStoreFactory } from "./localStore";
import type { LocalStore } from "./localStoreTypes";
import type { Bridge } from "../platform/bridgeTypes";
import { createDesktopBridge } from "../platform/desktopBridge";

declare global {
  interface Window {
    __vlBridge?: Bridge<LocalStore>;
  }
}

export async function exposeBridge(): Promise<void> {
  await loadCrypto();
  window.__vlBridge = createDesktopBridge({ localStores: localStoreFactory });
}
