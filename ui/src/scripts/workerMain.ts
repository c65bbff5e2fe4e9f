// The script worker's code beyond its entry (worker.ts): its own copy of the engine loader, the
// sandbox and the variable substitution; chai and the prelude come evaluated, in the engine image.
import "../shared/zodConfig";
import { BROWSER_ENGINE_VARIANT, loadShippedImage } from "./browserEngine";
import { loadQuickJs } from "./engine";
import type { FromWorkerMessage } from "./messages";
import { createScriptRunner } from "./sandbox";
import { createWorkerLoop } from "./workerLoop";

const scope = self as unknown as {
  postMessage(message: FromWorkerMessage): void;
};

const runner = createScriptRunner({
  loadModule: () => loadQuickJs(BROWSER_ENGINE_VARIANT),
  loadImage: loadShippedImage,
});

export const onMessage = createWorkerLoop(runner, (message) => scope.postMessage(message));
