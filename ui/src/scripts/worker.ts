// The script worker: a module worker bundled as one of our own assets. It carries its own copy
// of the engine loader, the sandbox, the variable substitution and the chai source.
import "../shared/zodConfig";
import { BROWSER_ENGINE_VARIANT } from "./browserEngine";
import { CHAI_SOURCE } from "./chaiSource";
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
  loadChaiSource: async () => CHAI_SOURCE,
});

const onMessage = createWorkerLoop(runner, (message) => scope.postMessage(message));
scope.onmessage = (event) => onMessage(event.data);
