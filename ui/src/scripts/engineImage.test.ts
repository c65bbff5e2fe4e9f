// The engine image relies on the engine library's insides; these tests fail first when an
// update of quickjs-emscripten-core or its emscripten build changes them.
import { describe, expect, it } from "vitest";
import type { QuickJSContext, QuickJSWASMModule } from "quickjs-emscripten-core";
import { adoptImage, captureImage, putImage, releaseImage, type EngineImage } from "./engineImage";
import { loadQuickJs } from "./engine";
import { NODE_ENGINE_VARIANT } from "./testing";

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
});
