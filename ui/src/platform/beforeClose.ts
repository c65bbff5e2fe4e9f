// Work the page finishes before its window closes. The host asks for it when the user closes the
// window (which has then gone from the screen) and waits for it, within a bound; a restart after an
// update runs it too. A task registered here must not take long.
type CloseTask = () => Promise<unknown>;

const tasks = new Set<CloseTask>();

/** As long as the host waits for the page when its window closes. */
export const CLOSING_WAIT_MS = 15000;

const settle = () => Promise.allSettled([...tasks].map((run) => run()));

/** The closing work, as when the window closes: done, or given up after as long as the host would wait. */
export async function runClosingWork(): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([settle(), new Promise((resolve) => (timer = setTimeout(resolve, CLOSING_WAIT_MS)))]);
  clearTimeout(timer);
}

declare global {
  interface Window {
    __vlBeforeClose?: () => Promise<boolean>;
  }
}

/** Registers a task for the window's closing; answers the function that takes it back. */
export function whenClosing(task: CloseTask): () => void {
  tasks.add(task);
  // Where no window runs (the engine's own suites), the tasks still run with `runClosingWork`.
  if (typeof window === "undefined") return () => void tasks.delete(task);
  window.__vlBeforeClose ??= async () => {
    await settle();
    return true;
  };
  return () => void tasks.delete(task);
}

/** Work under way that the window's closing waits for, within its bound, until it has settled. */
export function finishBeforeClosing<T>(work: Promise<T>): Promise<T> {
  const forget = whenClosing(() => work);
  work.then(forget, forget);
  return work;
}
