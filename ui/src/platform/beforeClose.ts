// Work the page finishes before its window closes. The host asks for it when the user closes the
// window and waits for it a short while; a task registered here must not take long.
type CloseTask = () => Promise<unknown>;

const tasks = new Set<CloseTask>();

declare global {
  interface Window {
    __vlBeforeClose?: () => Promise<boolean>;
  }
}

/** Registers a task for the window's closing; answers the function that takes it back. */
export function whenClosing(task: CloseTask): () => void {
  tasks.add(task);
  window.__vlBeforeClose ??= async () => {
    await Promise.allSettled([...tasks].map((run) => run()));
    return true;
  };
  return () => void tasks.delete(task);
}
