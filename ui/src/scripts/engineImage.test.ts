// The engine image relies on the engine library's insides; these tests fail first when an
// update of quickjs-emscripten-core or its emscripten build changes them.
import { describe, expect, it } from "vitest";
import type { QuickJSContext, QuickJSWASMModule } from "quickjs-emscripten-core";
import { adoptImage, captureImage, decodeImage, encodeImage, heap, putImage, releaseImage, type EngineImage } from "./engineImage";
import { CHAI_SOURCE } from "./chaiSource";
import { loadQuickJs } from "./engine";
import { buildImage, loadImageEngine } from "./imageBuild";
import { NODE_ENGINE_VARIANT, SANDBOX_PRELUDE } from "./testing";

async function imageOf(setup: string): Promise<{ module: QuickJSWASMModule; image: EngineImage }> {
  const module = await loadQuickJs(NODE_ENGINE_VARIANT);
  const ctx = module.newRuntime().newContext();
  ctx.unwrapResult(ctx.evalCode(setup)).dispose();
  return { module, image: captureImage(module, ctx) };
}

function evaluate(ctx: QuickJSContext, code: string): unknown {
  const result = ctx.evalCode(code);
  if (result.error) {
    const error = ctx.dump(result.error) as { message?: string };
    result.error.dispose();
    return { error: error.message };
  }
  return result.value.consume(ctx.dump);
}

/** Where two byte strings first differ, if they do; a deep comparison of a megabyte takes seconds. */
function firstDifference(a: Uint8Array, b: Uint8Array): number | undefined {
  const length = Math.min(a.length, b.length);
  for (let i = 0; i < length; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? undefined : length;
}

function restored(module: QuickJSWASMModule, image: EngineImage) {
  putImage(module, image);
  return adoptImage(module, image);
}

describe("engine images", () => {
  it("give every restore the state at capture, in the same module and in another one", async () => {
    const { module, image } = await imageOf("globalThis.kept = { n: 1 }; globalThis.list = [];");
    const other = await loadQuickJs(NODE_ENGINE_VARIANT);
    for (const target of [module, module, other, module]) {
      const { context } = restored(target, image);
      expect(evaluate(context, "kept.n += 1; list.push(1); Array.prototype.extra = 1; [kept.n, list.length]")).toEqual([2, 1]);
      releaseImage(target, image);
    }
    const { context } = restored(other, image);
    expect(evaluate(context, "typeof [].extra")).toBe("undefined");
  });

  it("route host functions and the interrupt handler to the new wrappers", async () => {
    const { module, image } = await imageOf("globalThis.base = 40;");
    for (const add of [1, 2]) {
      const { runtime, context } = restored(module, image);
      const fn = context.newFunction("plus", (value) => context.newNumber(context.getNumber(value) + add));
      context.setProp(context.global, "plus", fn);
      fn.dispose();
      expect(evaluate(context, "plus(base)")).toBe(40 + add);
      let asked = 0;
      runtime.setInterruptHandler(() => ++asked > 5);
      expect(evaluate(context, "for (;;) {}")).toEqual({ error: "interrupted" });
      releaseImage(module, image);
    }
  });

  it("put back every byte outside the stack after a run that wrote far into the heap and deep into the stack", async () => {
    // The runner's own image: chai leaves freed memory in the allocator's bins.
    const { module, image } = await imageOf(`globalThis.self = globalThis;\n${CHAI_SOURCE}\n;globalThis.kept = [1, 2, 3];`);
    // This build's allocator state was found, so restores write only what a run can have changed.
    expect(image.topField).toBeDefined();
    const { context } = restored(module, image);
    expect(
      evaluate(
        context,
        `globalThis.big = "x".repeat(3e6) + "y"; const rows = []; for (let i = 0; i < 1e5; i++) rows.push({ i });
         function down(n) { return n === 0 ? 0 : 1 + down(n - 1); } [down(2000), rows.length]`,
      ),
    ).toEqual([2000, 1e5]);
    releaseImage(module, image);
    putImage(module, image);

    const memory = heap(module);
    const page = 4096;
    let left = image.bytes;
    const skipped: number[] = [];
    for (let at = 0; at < memory.byteLength; at += page) {
      const data = image.data.find((span) => span.start <= at && at < span.end);
      const kept = memory.subarray(at, at + page);
      if (data) {
        if (firstDifference(kept, left.subarray(0, page)) !== undefined) expect.fail(`the page at ${at} differs from the image`);
        left = left.subarray(page);
      } else if (at >= image.end || image.zeros.some((span) => span.start <= at && at < span.end)) {
        if (kept.some((byte) => byte !== 0)) expect.fail(`non-zero byte in the page at ${at}`);
      } else {
        skipped.push(at);
      }
    }
    // What is left as the run wrote it is one run of pages, the stack's.
    expect(skipped.length * page).toBeGreaterThanOrEqual(1 << 20);
    expect(skipped.at(-1)! - skipped[0]!).toBe((skipped.length - 1) * page);
    const { context: again } = adoptImage(module, image);
    expect(evaluate(again, "[kept.length, typeof big]")).toEqual([3, "undefined"]);
  });

  it("seed the random numbers afresh on every restore", async () => {
    const { module, image } = await imageOf("void 0");
    const draws = [1, 2, 3].map(() => {
      const { context } = restored(module, image);
      const values = evaluate(context, "[Math.random(), Math.random()]");
      releaseImage(module, image);
      return values;
    });
    expect(new Set(draws.map((d) => JSON.stringify(d))).size).toBe(3);
  });

  it("are the same byte for byte however often they are made from the same sources", async () => {
    const setup = `globalThis.self = globalThis;\n${CHAI_SOURCE}\n;globalThis.kept = [1, 2, 3];`;
    const [first, second] = await Promise.all([imageOf(setup), imageOf(setup)]);
    expect(firstDifference(encodeImage(second.image), encodeImage(first.image))).toBeUndefined();
  });

  it("are the same byte for byte whatever folder the build runs in and whatever language it reports", async () => {
    const script = process.argv[1] ?? "";
    const reported = Object.getOwnPropertyDescriptor(globalThis, "navigator");
    const builtIn = async (folder: string, language: string) => {
      process.argv[1] = `${folder}/ui/node_modules/.bin/vite`;
      Object.defineProperty(globalThis, "navigator", { value: { language }, configurable: true, writable: true });
      try {
        return encodeImage(buildImage(await loadImageEngine(NODE_ENGINE_VARIANT), undefined, SANDBOX_PRELUDE));
      } finally {
        process.argv[1] = script;
        if (reported) Object.defineProperty(globalThis, "navigator", reported);
        else delete (globalThis as { navigator?: unknown }).navigator;
      }
    };
    const first = await builtIn("/w", "en-US");
    expect(await builtIn("/home/someone/checkouts/velloran-second", "de-DE")).toEqual(first);
  });

  it("travel as a file: one read back from its file restores, in another module, to the state at capture", async () => {
    const { image } = await imageOf("globalThis.kept = { n: 41 };");
    const file = encodeImage(image);
    const read = decodeImage(file.buffer as ArrayBuffer);
    expect({ ...read, bytes: [...read.bytes] }).toEqual({ ...image, bytes: [...image.bytes] });
    const { context } = restored(await loadQuickJs(NODE_ENGINE_VARIANT), read);
    expect(evaluate(context, "kept.n + 1")).toBe(42);
  });

  it.each<[string, (file: Uint8Array) => Uint8Array, string]>([
    ["an empty file", () => new Uint8Array(0), "the file is too short"],
    ["another kind of file", (file) => Uint8Array.from(file, (byte, i) => (i === 0 ? byte ^ 1 : byte)), "it is not an engine image"],
    ["a file cut inside its header", (file) => file.slice(0, 20), "the file is cut short"],
    ["a file cut inside its pages", (file) => file.slice(0, file.length - 4096), "its pages do not match its header"],
    ["a file whose header lacks a field", (file) => withHeader(file, (header) => ({ ...header, ctx: undefined })), "its header is incomplete"],
    [
      "a file whose pages lie beyond its end",
      (file) => withHeader(file, (header) => ({ ...header, end: 4096 })),
      "its pages do not match its header",
    ],
  ])("refuse %s, saying why", async (_label, damage, why) => {
    const { image } = await imageOf("void 0");
    expect(() => decodeImage(damage(encodeImage(image)).slice().buffer)).toThrow(`The script engine's image cannot be used: ${why}`);
  });
});

/** The file with its header changed, its pages as they were. */
function withHeader(file: Uint8Array, change: (header: Record<string, unknown>) => Record<string, unknown>): Uint8Array {
  const view = new DataView(file.buffer, file.byteOffset);
  const length = view.getUint32(4, true);
  const header = change(JSON.parse(new TextDecoder().decode(file.subarray(8, 8 + length))) as Record<string, unknown>);
  const bytes = file.subarray(Math.ceil((8 + length) / 8) * 8);
  const text = new TextEncoder().encode(JSON.stringify(header));
  const at = Math.ceil((8 + text.length) / 8) * 8;
  const out = new Uint8Array(at + bytes.length);
  new DataView(out.buffer).setUint32(0, view.getUint32(0, true), true);
  new DataView(out.buffer).setUint32(4, text.length, true);
  out.set(text, 8);
  out.set(bytes, at);
  return out;
}
