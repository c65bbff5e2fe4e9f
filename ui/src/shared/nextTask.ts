/** Resolves in a later task, after what the page had waiting (input, rendering, answers). */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel === "undefined") return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** Where no frame comes (a hidden window), `nextFrame` resolves after this. */
const NO_FRAME_MS = 50;

/**
 * Resolves after the page's next frame. A zero timer is not enough: the web view runs timers
 * that are due before it draws, so work in timer slices held the frames back for seconds.
 */
export function nextFrame(): Promise<void> {
  return new Promise((done) => {
    if (typeof requestAnimationFrame !== "function") {
      setTimeout(done, 0);
      return;
    }
    const fallback = setTimeout(done, NO_FRAME_MS);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback);
        done();
      }, 0),
    );
  });
}

/** Work done between two frames, in milliseconds. */
const FRAME_BUDGET_MS = 8;

/** Answers a pause to await between slices of work: a frame once the budget of work since the last is spent. */
export function framePacer(budget = FRAME_BUDGET_MS): () => Promise<void> | undefined {
  let since = performance.now();
  return () => {
    if (performance.now() - since < budget) return undefined;
    return nextFrame().then(() => {
      since = performance.now();
    });
  };
}
