// The script worker: a module worker bundled as one of our own assets. It carries its own copy
// of the engine loader, the sandbox and the variable substitution; chai and the prelude come
// evaluated, in the engine image.
import "../shared/zodConfig";
import { BROWSER_ENGINE_VARIANT, loadShippedImage } from "./browserEngine";
import { loadQuickJs } from "./engine";
import type { FromWorkerMessage, ToWorkerMessage } from "./messages";
import { createScriptRunner } from "./sandbox";
import { createWorkerLoop } from "./workerLoop";

const scope = self as unknown as {
  postMessage(message: FromWorkerMessage): void;
  onmessage: ((event: MessageEvent<ToWorkerMessage>) => void) | null;
};

const runner = createScriptRunner({
  loadModule: () => loadQuickJs(BROWSER_ENGINE_VARIANT),
  loadImage: loadShippedImage,
});

const onMessage = createWorkerLoop(runner, (message) => scope.postMessage(message));
scope.onmessage = (event) => onMessage(event.data);
