// Idle callbacks where the web view has none (WebKitGTK). Without them the code editors parse
// their text in runs of up to 100 ms, half a second after a change; with them, in runs of about
// 25 ms. A callback runs in a task of its own, with a short slice of time as its deadline.

/** The time a callback is told it has. */
export const IDLE_SLICE_MS = 4;

export function installIdleCallback(scope: Pick<typeof globalThis, "requestIdleCallback" | "cancelIdleCallback">): void {
  if (typeof scope.requestIdleCallback === "function") return;
  scope.requestIdleCallback = (callback) =>
    setTimeout(() => {
      const end = performance.now() + IDLE_SLICE_MS;
      callback({ didTimeout: false, timeRemaining: () => Math.max(0, end - performance.now()) });
    }, 0) as unknown as number;
  scope.cancelIdleCallback = (handle) => clearTimeout(handle);
}

installIdleCallback(globalThis);
