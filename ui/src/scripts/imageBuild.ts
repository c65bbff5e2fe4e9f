// Making the engine image every run starts from: a new runtime and context with chai (when
// there is a source) and the sandbox prelude evaluated in them. The build does it once, in
// Node, for the image the program ships; tests do it with the sources they choose.
import type { QuickJSContext, QuickJSWASMModule } from "quickjs-emscripten-core";
import { captureImage, type EngineImage } from "./engineImage.ts";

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
