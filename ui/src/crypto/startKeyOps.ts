import { inThreadKeyOps, type KeyOps } from "./keyOps";
import { createWorkerKeyOps } from "./keyWorkerProtocol";

/**
 * The key operations for this web view: the key operations worker (a module worker bundled as
 * our own asset, which the content-security policy admits), or the main thread without workers.
 * Call after the library is ready on the main thread (`loadCrypto`).
 */
export function startKeyOps(): KeyOps {
  if (typeof Worker === "undefined") return inThreadKeyOps;
  return createWorkerKeyOps(() => new Worker(new URL("./keyWorker.ts", import.meta.url), { type: "module" }));
}
