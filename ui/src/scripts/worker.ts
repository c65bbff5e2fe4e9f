// The script worker: a module worker bundled as one of our own assets. This entry starts fetching
// the engine and its image at once and meanwhile loads the rest of the worker (workerMain.ts);
// messages that arrive before that has loaded are handled in order once it has.
import type { ToWorkerMessage } from "./messages";
import { startEngineAssets } from "./engineAssets";

const scope = self as unknown as { onmessage: ((event: MessageEvent<ToWorkerMessage>) => void) | null };

startEngineAssets();
const early: ToWorkerMessage[] = [];
scope.onmessage = (event) => early.push(event.data);
import("./workerMain").then(
  ({ onMessage }) => {
    scope.onmessage = (event) => onMessage(event.data);
    for (const message of early.splice(0)) onMessage(message);
  },
  (error: unknown) => {
    // Thrown outside the promise, the failure reaches the page as the worker's error event.
    setTimeout(() => {
      throw error;
    });
  },
);
