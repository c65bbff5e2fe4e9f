// The in-thread script chunk: runs scripts on the calling thread when workers are unavailable.
// A computing script holds the thread until the engine's interrupt stops it at the time limit.
import { BROWSER_ENGINE_VARIANT } from "./browserEngine";
import { CHAI_SOURCE } from "./chaiSource";
import { loadQuickJs } from "./engine";
import { createScriptRunner } from "./sandbox";
import type { ScriptRunner } from "./types";

export function createLocalScriptRunner(): ScriptRunner {
  return createScriptRunner({
    loadModule: () => loadQuickJs(BROWSER_ENGINE_VARIANT),
    loadChaiSource: async () => CHAI_SOURCE,
  });
}
