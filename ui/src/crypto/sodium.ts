import type libsodium from "libsodium-wrappers-sumo";

/** The initialised libsodium instance (the sumo build: Argon2id needs it). */
export type Sodium = typeof libsodium;

/** The plain JavaScript forms of the routines a restart needs (`withoutLibrary.ts`). */
export type PlainForms = typeof import("./withoutLibrary");

let instance: Sodium | null = null;
let forms: PlainForms | null = null;
const NOT_READY = "initCrypto(sodium) has not been called";

/** Makes the ready library available to every key and envelope routine. */
export function initCrypto(lib: Sodium): void {
  instance = lib;
}

/**
 * Lets the routines that have a plain JavaScript form (`withoutLibrary.ts`: envelopes, key wraps,
 * sealed workspace keys, public-key checks, safety codes) run before the library has loaded, so
 * that a restart opens its stored workspace without waiting for the WebAssembly. The rest (Argon2id,
 * key pairs, the Recovery Key's subkeys) still waits for `initCrypto`.
 */
export function initCryptoWithoutLibrary(given: PlainForms): void {
  forms = given;
}

let loadingForms: Promise<void> | null = null;

/** Reads the plain forms' code (a small chunk of its own) once and hands it to `initCryptoWithoutLibrary`. */
export function loadCryptoWithoutLibraryOnce(): Promise<void> {
  loadingForms ??= import("./withoutLibrary").then(initCryptoWithoutLibrary, (error: unknown) => {
    loadingForms = null;
    throw error;
  });
  return loadingForms;
}

/** The library handed to `initCrypto`; every routine starts by asking for it. */
export function sodium(): Sodium {
  if (instance === null) throw new Error(NOT_READY);
  return instance;
}

/**
 * For the routines with a plain JavaScript form: the library once it is there, else null (they
 * then use that form). Refuses, as `sodium()` does, before either start.
 */
export function sodiumIfLoaded(): Sodium | null {
  if (instance === null && forms === null) throw new Error(NOT_READY);
  return instance;
}

/** The plain forms, for a routine that `sodiumIfLoaded` gave no library. */
export function plainForms(): PlainForms {
  if (forms === null) throw new Error(NOT_READY);
  return forms;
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
