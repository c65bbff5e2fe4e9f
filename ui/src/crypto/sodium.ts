import type libsodium from "libsodium-wrappers-sumo";

/** The initialised libsodium instance (the sumo build: Argon2id needs it). */
export type Sodium = typeof libsodium;

let instance: Sodium | null = null;

/** Makes the ready library available to every key and envelope routine. */
export function initCrypto(lib: Sodium): void {
  instance = lib;
}

/** The library handed to `initCrypto`; every routine starts by asking for it. */
export function sodium(): Sodium {
  if (instance === null) throw new Error("initCrypto(sodium) has not been called");
  return instance;
}

let loading: Promise<Sodium> | null = null;

/** `loadCrypto` once for this page: every caller shares the one load (a failed one is tried again). */
export function loadCryptoOnce(): Promise<Sodium> {
  loading ??= loadCrypto().catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}

/** Waits for the library's WebAssembly to be ready, then hands it to `initCrypto`. */
export async function loadCrypto(): Promise<Sodium> {
  const { default: lib } = await import("libsodium-wrappers-sumo");
  await lib.ready;
  initCrypto(lib);
  return lib;
}
