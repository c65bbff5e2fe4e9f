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
// - The memory is laid out as emscripten does by default: static data, then the stack (5 MiB,
//   growing down towards the static data), then the heap of dlmalloc, which only grows (this
//   build never gives memory back). Beyond the end of dlmalloc's top chunk nothing has been
//   written since the memory was made. The allocator's state (`top`, with `topsize` three words
//   and the heap's start two words before it) lies in the static data and is found once per image
//   by its shape: a top chunk whose header holds its size.
// So a restore writes back only what differs from zeros in the image and what a run can have
//   written: the pages of the image that hold data, its zero pages outside the stack, and the
//   heap from the image's end to the top chunk's end. Below the stack pointer, which is at the
//   stack's top whenever no engine call is under way, the stack holds nothing live: no code reads
//   a frame there before it writes it, so what a run left there is not put back.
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

/** A range of the image's memory, in bytes. */
interface Span {
  readonly start: number;
  readonly end: number;
}

export interface EngineImage {
  /** The pages of the memory that hold data, one after another, as `data` lists them. */
  readonly bytes: Uint8Array;
  /** Where each run of data pages goes; everything else below `end` is zero. */
  readonly data: readonly Span[];
  /** The zero pages of the image that a restore writes back: all of them but the stack's. */
  readonly zeros: readonly Span[];
  /** End of the image's last data page; nothing beyond it is non-zero. */
  readonly end: number;
  readonly rt: JSRuntimePointer;
  readonly ctx: JSContextPointer;
  /** Address of the context's random state. */
  readonly randomState: number;
  /** Address of the allocator's `top` field, when it was found (else a restore clears the whole memory beyond `end`). */
  readonly topField: number | undefined;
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

/** The random state an image is taken with. */
const CAPTURE_SEED = 0x9e3779b97f4a7c15n;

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
  // The context seeded its random numbers from the clock. Seeded with a constant and drawn from
  // once more the same way, over the first draw's traces, it leaves an image that every build
  // makes byte for byte the same; each restore seeds it afresh anyway.
  const seededFromClock = findRandomState(module, context, ctx);
  new DataView(heap(module).buffer).setBigUint64(seededFromClock, CAPTURE_SEED, true);
  const randomState = findRandomState(module, context, ctx);
  const memory = heap(module);
  const topField = findTopField(memory);
  // Nothing beyond the top chunk's end has been written, so the search for data stops there.
  const heapEnd = topField === undefined ? memory.byteLength : Math.min(memory.byteLength, topChunkEnd(memory, topField));
  const words = new Int32Array(memory.buffer, 0, Math.ceil(heapEnd / PAGE_BYTES) * (PAGE_BYTES / 4));
  const data: Span[] = [];
  const zeros: Span[] = [];
  const wordsPerPage = PAGE_BYTES / 4;
  for (let page = 0; page * wordsPerPage < words.length; page++) {
    let i = page * wordsPerPage;
    const stop = i + wordsPerPage;
    while (i < stop && words[i] === 0) i++;
    const spans = i < stop ? data : zeros;
    const start = page * PAGE_BYTES;
    const lastSpan = spans.at(-1);
    if (lastSpan?.end === start) spans[spans.length - 1] = { start: lastSpan.start, end: start + PAGE_BYTES };
    else spans.push({ start, end: start + PAGE_BYTES });
  }
  const end = data.at(-1)?.end ?? 0;
  const bytes = new Uint8Array(data.reduce((sum, span) => sum + span.end - span.start, 0));
  let at = 0;
  for (const span of data) {
    bytes.set(memory.subarray(span.start, span.end), at);
    at += span.end - span.start;
  }
  const stack = topField === undefined ? undefined : stackSpan(zeros, heapStart(memory, topField));
  // Wrappers made from the image replace these; their registrations go now.
  const { callbacks } = inside(module);
  callbacks.deleteContext(ctx);
  callbacks.deleteRuntime(rt);
  return {
    bytes,
    data,
    zeros: zeros.filter((span) => span !== stack && span.end <= end),
    end,
    rt,
    ctx,
    randomState,
    topField,
  };
}

/** The granularity at which an image tells data from zeros. */
const PAGE_BYTES = 4096;
/** Room after the top chunk for the allocator's segment record and fence posts. */
const TOP_FOOT_BYTES = 64;
/** Words of the static data searched for the allocator's state. */
const STATIC_SEARCH_BYTES = 1 << 20;

const word = (memory: Uint8Array, address: number) => new DataView(memory.buffer).getUint32(address, true);

/** Where the allocator's top chunk, and with it everything ever written to the heap, ends. */
function topChunkEnd(memory: Uint8Array, topField: number): number {
  return word(memory, topField) + word(memory, topField - 12) + TOP_FOOT_BYTES;
}

/** The first address the allocator ever handed out: the stack lies just below it. */
function heapStart(memory: Uint8Array, topField: number): number {
  return word(memory, topField - 8);
}

/**
 * The address of dlmalloc's `top` in its state: a word of the static data that points to an
 * 8-aligned chunk inside the memory whose header holds, with its in-use bit, the size three
 * words before, a size that ends inside the memory, after the heap's start two words before.
 * The state's `dv` field, just before it, has the same shape; the top chunk is the one that ends
 * highest, as it is the heap's last chunk.
 */
function findTopField(memory: Uint8Array): number | undefined {
  const view = new DataView(memory.buffer);
  const limit = Math.min(STATIC_SEARCH_BYTES, memory.byteLength);
  const found: { at: number; end: number }[] = [];
  for (let at = 12; at + 4 <= limit; at += 4) {
    const top = view.getUint32(at, true);
    if (top % 8 !== 0 || top <= at || top + 8 > memory.byteLength) continue;
    const size = view.getUint32(at - 12, true);
    const start = view.getUint32(at - 8, true);
    if (size === 0 || size % 8 !== 0 || top + size > memory.byteLength || start === 0 || start > top) continue;
    if ((view.getUint32(top + 4, true) & ~7) === size && (view.getUint32(top + 4, true) & 1) === 1) found.push({ at, end: top + size });
  }
  const highest = Math.max(...found.map((f) => f.end));
  const tops = found.filter((f) => f.end === highest);
  return tops.length === 1 ? tops[0]!.at : undefined;
}

/** The stack among the image's zero spans: the longest, of at least 1 MiB, that ends at most 1 MiB below the heap's start. */
function stackSpan(zeros: readonly Span[], heapStartAt: number): Span | undefined {
  let best: Span | undefined;
  for (const span of zeros) {
    if (span.end > heapStartAt || heapStartAt - span.end > 1 << 20 || span.end - span.start < 1 << 20) continue;
    if (!best || span.end - span.start > best.end - best.start) best = span;
  }
  return best;
}

/**
 * Puts the image into a module made from the same compiled engine (its own, or any other that
 * is idle): the memory then holds the image and zeros beyond. Nothing of the engine may be
 * running, and it stays as it is until `adoptImage`.
 */
export function putImage(module: QuickJSWASMModule, image: EngineImage): void {
  const emscripten = inside(module).module;
  if (emscripten.HEAPU8.byteLength < image.end) {
    // The module grows its memory, and renews its views, only through its own allocator.
    const pointer = emscripten._malloc(image.end);
    if (pointer === 0) throw new Error("The engine's memory cannot hold its image");
    emscripten._free(pointer);
  }
  const memory = emscripten.HEAPU8;
  // What the memory's own allocator has written reaches at most to its top chunk's end; read
  // before the image replaces the allocator's state.
  const written = image.topField === undefined ? memory.byteLength : writtenEnd(memory, image.topField);
  let at = 0;
  for (const span of image.data) {
    const length = span.end - span.start;
    memory.set(image.bytes.subarray(at, at + length), span.start);
    at += length;
  }
  for (const span of image.zeros) memory.fill(0, span.start, span.end);
  if (written > image.end) memory.fill(0, image.end, written);
}

/** The end of the heap the allocator of this memory has used; all of the memory when its state does not look whole. */
function writtenEnd(memory: Uint8Array, topField: number): number {
  const top = word(memory, topField);
  const size = word(memory, topField - 12);
  const sane = top % 8 === 0 && top + 8 <= memory.byteLength && (word(memory, top + 4) & ~7) === size;
  return sane ? Math.min(memory.byteLength, topChunkEnd(memory, topField)) : memory.byteLength;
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

/** First word of an image file, and the version of its layout. */
const IMAGE_FILE_MAGIC = 0x31494c56; // "VLI1"

/**
 * The image as one file: the magic word, the length of a JSON header, the header (everything
 * but the bytes), and the bytes from the next 8-byte boundary.
 */
export function encodeImage(image: EngineImage): Uint8Array {
  const { bytes, ...rest } = image;
  const header = new TextEncoder().encode(JSON.stringify(rest));
  const bytesAt = Math.ceil((8 + header.length) / 8) * 8;
  const file = new Uint8Array(bytesAt + bytes.length);
  const view = new DataView(file.buffer);
  view.setUint32(0, IMAGE_FILE_MAGIC, true);
  view.setUint32(4, header.length, true);
  file.set(header, 8);
  file.set(bytes, bytesAt);
  return file;
}

const isSpans = (value: unknown): value is Span[] =>
  Array.isArray(value) &&
  value.every((span: Partial<Span> | null) => Number.isSafeInteger(span?.start) && Number.isSafeInteger(span?.end) && span!.start! < span!.end!);

/** Reads an image file made by `encodeImage`; anything else is refused with the reason. */
export function decodeImage(file: ArrayBuffer): EngineImage {
  const refuse = (why: string): never => {
    throw new Error(`The script engine's image cannot be used: ${why}`);
  };
  if (file.byteLength < 8) refuse("the file is too short");
  const view = new DataView(file);
  if (view.getUint32(0, true) !== IMAGE_FILE_MAGIC) refuse("it is not an engine image");
  const headerLength = view.getUint32(4, true);
  if (8 + headerLength > file.byteLength) refuse("the file is cut short");
  let header: Partial<Omit<EngineImage, "bytes">>;
  try {
    header = JSON.parse(new TextDecoder().decode(new Uint8Array(file, 8, headerLength))) as typeof header;
  } catch {
    return refuse("its header is not readable");
  }
  const { data, zeros, end, rt, ctx, randomState, topField } = header;
  const numbers = [end, rt, ctx, randomState, ...(topField === undefined ? [] : [topField])];
  if (!isSpans(data) || !isSpans(zeros) || !numbers.every(Number.isSafeInteger)) refuse("its header is incomplete");
  const bytesAt = Math.ceil((8 + headerLength) / 8) * 8;
  const length = data!.reduce((sum, span) => sum + span.end - span.start, 0);
  if (bytesAt + length !== file.byteLength || data!.some((span) => span.end > end!) || zeros!.some((span) => span.end > end!)) {
    refuse("its pages do not match its header");
  }
  return {
    bytes: new Uint8Array(file, bytesAt, length),
    data: data!,
    zeros: zeros!,
    end: end!,
    rt: rt!,
    ctx: ctx!,
    randomState: randomState!,
    topField,
  };
}
