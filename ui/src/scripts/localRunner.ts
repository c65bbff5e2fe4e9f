// The in-thread script chunk: runs scripts on the calling thread when workers are unavailable.
// A computing script holds the thread until the engine's interrupt stops it at the time limit.
import { BROWSER_ENGINE_VARIANT, loadShippedImage } from "./browserEngine";
import { loadQuickJs } from "./engine";
import { createScriptRunner } from "./sandbox";
import type { ScriptRunner } from "./types";

export function createLocalScriptRunner(): ScriptRunner {
  return createScriptRunner({
    loadModule: () => loadQuickJs(BROWSER_ENGINE_VARIANT),
    loadImage: loadShippedImage,
  });
}
