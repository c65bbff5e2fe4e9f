// Loading the engine: the synchronous QuickJS build, compiled to WebAssembly.
import { newQuickJSWASMModuleFromVariant, type QuickJSSyncVariant, type QuickJSWASMModule } from "quickjs-emscripten-core";

/**
 * The engine module of a variant: its module loader, foreign-function layer and wrapper classes
 * are loaded in parallel and the compiled engine is instantiated with the loader.
 */
export function loadQuickJs(variant: QuickJSSyncVariant): Promise<QuickJSWASMModule> {
  return newQuickJSWASMModuleFromVariant(variant);
}
