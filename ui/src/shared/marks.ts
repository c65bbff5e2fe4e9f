/** When the first workspace of this page showed its items; read by start-up and by the start-up benchmarks. */
export const WORKBENCH_LOADED_MARK = "vl.workbench.loaded";
/** When the page's script began the start-up. */
export const BOOT_MARK = "vl.boot";
/** When the page's first local store was open (its key read and checked): a restart's copies are read from there. */
export const STORE_OPEN_MARK = "vl.store.open";
/** When a restart's session was shown from this device's copies, before the service answered. */
export const SIGNED_IN_FROM_COPIES_MARK = "vl.session.copies";
/** When the code of the hooks for automation (the program started with `--automation`) began to be read. */
export const AUTOMATION_MARK = "vl.automation";
/** When the service confirmed the session. */
export const SIGNED_IN_MARK = "vl.session.service";

/** Sets a performance mark once per page. */
export function markOnce(name: string): void {
  if (typeof performance !== "undefined" && performance.getEntriesByName(name).length === 0) performance.mark(name);
}
