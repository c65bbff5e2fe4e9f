// Making the engine image every run starts from: a new runtime and context with chai (when
// there is a source) and the sandbox prelude evaluated in them. The build does it once, in
// Node, for the image the program ships; tests do it with the sources they choose.
import type { QuickJSContext, QuickJSWASMModule } from "quickjs-emscripten-core";
import { loadQuickJs, type EngineVariant } from "./engine.ts";
import { captureImage, type EngineImage } from "./engineImage.ts";

/**
 * A module to make an image in. The engine's start-up copies a program name and an environment
 * into its memory, and the image keeps them: by default the name is the script Node runs (the
 * build's folder) and the environment's LANG the language Node reports (the build's locale), so
 * each folder and locale would lay the image out differently. Here both are fixed: the page's
 * own start-up knows neither (it names "./this.program" and its own language), and a restore
 * puts the image's over them anyway.
 */
export async function loadImageEngine(engine: EngineVariant): Promise<QuickJSWASMModule> {
  const reported = Object.getOwnPropertyDescriptor(globalThis, "navigator");
  Object.defineProperty(globalThis, "navigator", { value: undefined, configurable: true, writable: true });
  try {
    return await loadQuickJs(engine, { thisProgram: "./this.program" });
  } finally {
    if (reported) Object.defineProperty(globalThis, "navigator", reported);
    else delete (globalThis as { navigator?: unknown }).navigator;
  }
}

function errorText(ctx: QuickJSContext, handle: Parameters<QuickJSContext["dump"]>[0]): string {
  const value: unknown = ctx.dump(handle);
  if (value !== null && typeof value === "object") {
    const { name, message } = value as { name?: unknown; message?: unknown };
    return `${String(name ?? "Error")}: ${String(message)}`;
  }
  return String(value);
}

/**
 * Evaluates chai and the prelude in a new runtime and context of the module and takes the
 * image. Nothing here depends on a run: the run's own part of the prelude waits in
 * `__vl_boot`. chai that fails to load is the prelude's to report when a script uses it; a
 * prelude that fails leaves no image.
 */
export function buildImage(module: QuickJSWASMModule, chaiSource: string | undefined, preludeSource: string): EngineImage {
  const runtime = module.newRuntime();
  const ctx = runtime.newContext();
  if (chaiSource !== undefined) {
    // While it loads, chai looks for the global object under `self` or `global`.
    ctx.setProp(ctx.global, "self", ctx.global);
    const chai = ctx.evalCode(chaiSource, "chai.js");
    ctx.evalCode("delete globalThis.self").dispose();
    if (chai.error) ctx.setProp(ctx.global, "__vl_chai_failure", chai.error);
    (chai.error ?? chai.value).dispose();
  }
  const prelude = ctx.evalCode(preludeSource, "vl-prelude.js");
  if (prelude.error) {
    const text = errorText(ctx, prelude.error);
    prelude.error.dispose();
    throw new Error(`The sandbox prelude could not be evaluated: ${text}`);
  }
  prelude.value.dispose();
  return captureImage(module, ctx);
}
