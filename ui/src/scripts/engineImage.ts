// Engine images: a copy of an engine's WebAssembly memory, taken once its runtime and context
// hold the assertion library and the prelude, and put back before every run.
//
// Everything here depends on how quickjs-emscripten-core 0.32 and its emscripten build work
// inside, beyond their published interface, and is kept in this one file:
// - The engine's whole state lives in its linear memory, apart from one WebAssembly global, the
//   stack pointer, which is back at its start whenever no engine call is under way. A memory
//   restored between calls therefore is the engine at the moment of the copy.
// - The runtime and context wrappers keep their C pointers in `rt` and `ctx`, and the module
//   routes calls from C (host functions, the interrupt handler) through `callbacks`, keyed by
//   those pointers. Restoring makes new wrappers over the same pointers: a runtime wrapper built
//   with the library's own constructor, and a context wrapper from `newContext({ contextPointer })`.
// - The emscripten module object publishes `HEAPU8` and `_malloc`/`_free`; growing the memory
//   from outside would leave its views stale, so it is only grown through `_malloc`.
// - QuickJS keeps the state of `Math.random` (xorshift64*) in its context structure. A restored
//   image would repeat one sequence in every run, so each run gets a fresh seed there; the field
//   is found once per image by watching one call of `Math.random`.
// engineImage.test.ts checks each of these against the installed library.
import {
  Lifetime,
  QuickJSRuntime,
  type JSContextPointer,
  type JSRuntimePointer,
  type QuickJSContext,
  type QuickJSWASMModule,
} from "quickjs-emscripten-core";

interface EmscriptenModule {
  HEAPU8: Uint8Array;
  _malloc(bytes: number): number;
  _free(pointer: number): void;
}

interface ModuleInside {
  module: EmscriptenModule;
  ffi: unknown;
  callbacks: { deleteRuntime(rt: JSRuntimePointer): void; deleteContext(ctx: JSContextPointer): void };
}

export interface EngineImage {
  /** The memory from address 0 to its last non-zero byte. */
  readonly bytes: Uint8Array;
  readonly rt: JSRuntimePointer;
  readonly ctx: JSContextPointer;
  /** Address of the context's random state. */
  readonly randomState: number;
}

function inside(module: QuickJSWASMModule): ModuleInside {
  const parts = module as unknown as Partial<ModuleInside>;
  if (!parts.module?.HEAPU8 || !parts.ffi || !parts.callbacks?.deleteRuntime || !parts.callbacks.deleteContext) {
    throw new Error("The engine library no longer has the parts engine images rely on");
  }
  return parts as ModuleInside;
}

/** The engine's memory; a view that growing the memory replaces. */
export function heap(module: QuickJSWASMModule): Uint8Array {
  return inside(module).module.HEAPU8;
}

/** Size of the engine's WebAssembly memory. */
export function heapBytes(module: QuickJSWASMModule): number {
  return heap(module).byteLength;
}

function pointers(context: QuickJSContext): { rt: JSRuntimePointer; ctx: JSContextPointer } {
  const inner = context as unknown as { rt?: { value?: unknown }; ctx?: { value?: unknown } };
  const rt = inner.rt?.value;
  const ctx = inner.ctx?.value;
  if (typeof rt !== "number" || typeof ctx !== "number") {
    throw new Error("The engine library no longer shows its runtime and context pointers");
  }
  return { rt: rt as JSRuntimePointer, ctx: ctx as JSContextPointer };
}

const MASK64 = (1n << 64n) - 1n;

function xorshift64star(state: bigint): { state: bigint; random: number } {
  let x = state;
  x ^= x >> 12n;
  x = (x ^ (x << 25n)) & MASK64;
  x ^= x >> 27n;
  const output = (x * 0x2545f4914f6cdd1dn) & MASK64;
  // QuickJS puts the high 52 bits into the mantissa of a number in [1, 2) and subtracts 1.
  const bits = new BigUint64Array([(0x3ffn << 52n) | (output >> 12n)]);
  return { state: x, random: new Float64Array(bits.buffer)[0]! - 1 };
}

/** Words of the context structure searched for the random state. */
const CONTEXT_WORDS = 128;

function findRandomState(module: QuickJSWASMModule, context: QuickJSContext, ctx: number): number {
  const base = ctx - (ctx % 8);
  const words = () => new BigUint64Array(heap(module).buffer, base, CONTEXT_WORDS).slice();
  const random = context.getProp(context.global, "Math").consume((math) => context.getProp(math, "random"));
  try {
    const before = words();
    const value = context.unwrapResult(context.callFunction(random, context.undefined)).consume(context.getNumber);
    const after = words();
    const found: number[] = [];
    for (let i = 0; i < CONTEXT_WORDS; i++) {
      const step = xorshift64star(before[i]!);
      if (before[i] !== after[i] && step.state === after[i] && step.random === value) found.push(base + i * 8);
    }
    if (found.length !== 1) throw new Error("The engine's random state could not be found in its context");
    return found[0]!;
  } finally {
    random.dispose();
  }
}

/**
 * Takes the image of a module whose only runtime and context are the ones given. Nothing of
 * the engine may be running; the wrappers given must not be used afterwards.
 */
export function captureImage(module: QuickJSWASMModule, context: QuickJSContext): EngineImage {
  const { rt, ctx } = pointers(context);
  const randomState = findRandomState(module, context, ctx);
  const memory = heap(module);
  // The memory size is a whole number of 64 KiB pages, so it can be read in words.
  const words = new Int32Array(memory.buffer, 0, memory.byteLength / 4);
  let last = words.length;
  while (last > 0 && words[last - 1] === 0) last--;
  const end = last * 4;
  // Wrappers made from the image replace these; their registrations go now.
  const { callbacks } = inside(module);
  callbacks.deleteContext(ctx);
  callbacks.deleteRuntime(rt);
  return { bytes: memory.slice(0, end), rt, ctx, randomState };
}

/**
 * Puts the image into a module made from the same compiled engine (its own, or any other that
 * is idle): the memory then holds the image and zeros beyond. Nothing of the engine may be
 * running, and it stays as it is until `adoptImage`.
 */
export function putImage(module: QuickJSWASMModule, image: EngineImage): void {
  const emscripten = inside(module).module;
  if (emscripten.HEAPU8.byteLength < image.bytes.byteLength) {
    // The module grows its memory, and renews its views, only through its own allocator.
    const pointer = emscripten._malloc(image.bytes.byteLength);
    if (pointer === 0) throw new Error("The engine's memory cannot hold its image");
    emscripten._free(pointer);
  }
  const memory = emscripten.HEAPU8;
  memory.set(image.bytes);
  memory.fill(0, image.bytes.byteLength);
}

/**
 * Answers new runtime and context wrappers over an image just put into the module, and gives
 * the context's random numbers a fresh seed.
 */
export function adoptImage(
  module: QuickJSWASMModule,
  image: EngineImage,
): { runtime: QuickJSRuntime; context: QuickJSContext } {
  const parts = inside(module);
  const seed = new BigUint64Array(1);
  do crypto.getRandomValues(seed);
  while (seed[0] === 0n);
  new DataView(parts.module.HEAPU8.buffer).setBigUint64(image.randomState, seed[0]!, true);

  const runtime = new QuickJSRuntime({
    module: parts.module as never,
    ffi: parts.ffi as never,
    callbacks: parts.callbacks as never,
    rt: new Lifetime(image.rt),
  });
  const context = runtime.newContext({ contextPointer: image.ctx });
  return { runtime, context };
}

/**
 * Forgets the wrappers of a restored image. Nothing is freed inside the engine: the next
 * restore replaces its memory whole.
 */
export function releaseImage(module: QuickJSWASMModule, image: EngineImage): void {
  const { callbacks } = inside(module);
  callbacks.deleteContext(image.ctx);
  callbacks.deleteRuntime(image.rt);
}
