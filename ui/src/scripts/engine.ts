// Loading the engine: the synchronous QuickJS build, compiled to WebAssembly.
import {
  newQuickJSWASMModuleFromVariant,
  newVariant,
  type QuickJSSyncVariant,
  type QuickJSWASMModule,
} from "quickjs-emscripten-core";

const PAGE_BYTES = 65_536;
/** The engine build starts with 16 MiB of memory. */
const INITIAL_MEMORY_BYTES = 16 * 1024 * 1024;
/**
 * Ceiling of one loaded engine's WebAssembly memory: the start, the 64 MiB run limit and room
 * for the runs alongside. The engine's own memory limit does not see every allocation in this
 * build (one text operation grew the memory to 2 GiB before it failed), so the memory itself is
 * capped: past the ceiling an allocation fails and the engine reports "out of memory".
 */
export const ENGINE_MEMORY_MAX_BYTES = 128 * 1024 * 1024;

/**
 * The engine module of a variant: its module loader, foreign-function layer and wrapper classes
 * are loaded in parallel and the compiled engine is instantiated with the loader, over a memory
 * of its own.
 */
export function loadQuickJs(variant: QuickJSSyncVariant): Promise<QuickJSWASMModule> {
  const capped = newVariant(variant, {
    wasmMemory: new WebAssembly.Memory({
      initial: INITIAL_MEMORY_BYTES / PAGE_BYTES,
      maximum: ENGINE_MEMORY_MAX_BYTES / PAGE_BYTES,
    }),
  });
  return newQuickJSWASMModuleFromVariant(capped);
}
