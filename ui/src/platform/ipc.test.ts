import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke } from "./ipc";

function answer(pieces: Uint8Array[], status = 200): Response {
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const piece of pieces) controller.enqueue(piece);
      controller.close();
    },
  });
  return new Response(body, { status });
}

function split(text: string, at: number[]): Uint8Array[] {
  const bytes = new TextEncoder().encode(text);
  const cuts = [0, ...at, bytes.length];
  return cuts.slice(1).map((end, i) => bytes.subarray(cuts[i], end));
}

describe("invoke", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["one piece", JSON.stringify({ name: "Grüße 🌍" }), []],
    ["a character cut between pieces", JSON.stringify({ name: "Grüße 🌍" }), [13, 21, 22]],
    ["many pieces", JSON.stringify(Array.from({ length: 500 }, (_, i) => `é${i}`)), [1, 7, 300, 301, 2000]],
    ["an empty piece", "[1,2]", [0, 0, 3]],
  ])("reads the whole answer: %s", async (_, text, cuts) => {
    vi.stubGlobal("fetch", async () => answer(split(text, cuts)));
    expect(await invoke("sql.select")).toEqual(JSON.parse(text));
  });

  it("throws a rejection's text as it is", async () => {
    vi.stubGlobal("fetch", async () => answer(split("Command nope not found ✗", [5, 23]), 400));
    await expect(invoke("nope")).rejects.toBe("Command nope not found ✗");
  });
});
