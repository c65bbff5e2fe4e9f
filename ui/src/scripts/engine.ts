// Loading the engine: the synchronous QuickJS build, compiled to WebAssembly.
import {
  newQuickJSWASMModuleFromVariant,
  newVariant,
  type CustomizeVariantOptions,
  type QuickJSSyncVariant,
  type QuickJSWASMModule,
} from "quickjs-emscripten-core";
import { loadOnce } from "./loadOnce.ts";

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

/** An engine build, and a loader of its compiled module when one is to be shared by instances. */
export interface EngineVariant {
  variant: QuickJSSyncVariant;
  compiled?: () => Promise<WebAssembly.Module>;
}

/** Compiles the engine once; every later call answers the same module. A failure is not kept. */
export function compileOnce(bytes: () => Promise<BufferSource>): () => Promise<WebAssembly.Module> {
  return loadOnce(async () => WebAssembly.compile(await bytes()));
}

/**
 * A new instance of the engine: its module loader, foreign-function layer and wrapper classes
 * are loaded in parallel and the compiled engine is instantiated with the loader, over a memory
 * of its own. `startup.thisProgram` is the program name its start-up puts in its memory.
 */
export async function loadQuickJs(engine: EngineVariant, startup: { thisProgram?: string } = {}): Promise<QuickJSWASMModule> {
  // Compiled first: the library hands a loader of ours to the engine's start-up, which does not
  // wait on it, so a failure there would also escape as an unhandled rejection.
  const wasmModule = engine.compiled ? await engine.compiled() : undefined;
  // One set of options: a variant made from another one would not pass these on.
  const capped = newVariant(engine.variant, {
    wasmMemory: new WebAssembly.Memory({
      initial: INITIAL_MEMORY_BYTES / PAGE_BYTES,
      maximum: ENGINE_MEMORY_MAX_BYTES / PAGE_BYTES,
    }),
    ...(wasmModule ? { wasmModule } : {}),
    // Passed to emscripten as they are; the loader's type leaves the start-up's own options out.
    emscriptenModule: startup as CustomizeVariantOptions["emscriptenModule"],
  });
  return newQuickJSWASMModuleFromVariant(capped);
}
