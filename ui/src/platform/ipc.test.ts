import { afterEach, describe, expect, it, vi } from "vitest";
import { joinBody } from "../shared/http";
import { invoke, invokeWithBytes } from "./ipc";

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

describe("invokeWithBytes", () => {
  afterEach(() => vi.unstubAllGlobals());

  const head = JSON.stringify({ name: "Grüße", size: 300 });
  const body = Uint8Array.from({ length: 300 }, (_, i) => (i * 7) % 256);
  const sizeOf = (value: { size: number }) => value.size;
  const rest = (offset: number): [string, Record<string, unknown>] => ["http_body", { offset }];

  /** A host that answers the head and the first `first` bytes, then parts of `part` bytes from the asked offset. */
  function host(first: number, part: number, size = body.length) {
    const calls: unknown[] = [];
    vi.stubGlobal("fetch", async (url: string, init: { body: string }) => {
      const args = JSON.parse(init.body) as { offset?: number };
      calls.push([url.slice("ipc://localhost/".length), args]);
      if (args.offset === undefined) return answer(split(JSON.stringify({ name: "Grüße", size }) + "\n", [8]).concat(body.subarray(0, first)));
      return answer([body.subarray(args.offset, args.offset + part)]);
    });
    return calls;
  }

  it.each([
    ["whole in the answer", 300, 0, [], [300]],
    ["the rest in parts as long as the answer's", 100, 100, [100, 200], [100, 100, 100]],
    ["the last part shorter", 128, 128, [128, 256], [128, 128, 44]],
    ["nothing but the head in the answer", 0, 300, [0], [0, 300]],
  ])("reads the value and every byte, in the parts they came in: %s", async (_, first, part, offsets, sizes) => {
    const seen = host(first, part);
    const { value, parts } = await invokeWithBytes("http_send", {}, sizeOf, rest);
    expect(value).toEqual(JSON.parse(head));
    expect(parts.map((p) => p.length)).toEqual(sizes);
    expect(joinBody(parts)).toEqual(body);
    expect(seen.slice(1)).toEqual(offsets.map((offset) => ["http_body", { offset }]));
  });

  it.each([
    ["more bytes than announced in the answer", 300, 0, 299, true, "answered 300 bytes of 299"],
    ["fewer bytes and nowhere to ask for the rest", 100, 64, 300, false, "answered 100 bytes of 300"],
    ["a part past the announced end", 100, 300, 250, true, "answered 300 bytes of 250"],
    ["an empty part", 100, 0, 300, true, "answered 100 bytes of 300"],
    ["a part shorter than the answer's", 100, 64, 300, true, "answered 164 bytes of 300"],
  ])("refuses %s", async (_, first, part, size, withRest, message) => {
    host(first, part, size);
    await expect(invokeWithBytes("http_send", {}, sizeOf, withRest ? rest : undefined)).rejects.toThrow(message);
  });

  it("asks for the next part while one comes", async () => {
    // Each call notes how many parts had come when it was asked.
    const comeBefore: number[] = [];
    let come = 0;
    vi.stubGlobal("fetch", async (_: string, init: { body: string }) => {
      const { offset } = JSON.parse(init.body) as { offset?: number };
      if (offset === undefined) return answer(split(JSON.stringify({ name: "Grüße", size: 300 }) + "\n", [8]).concat(body.subarray(0, 100)));
      comeBefore.push(come);
      await new Promise((done) => setTimeout(done, 5));
      come++;
      return answer([body.subarray(offset, offset + 100)]);
    });
    const { parts } = await invokeWithBytes("http_send", {}, sizeOf, rest);
    expect(joinBody(parts)).toEqual(body);
    expect(comeBefore).toEqual([0, 0]);
  });

  it("throws a rejection's text as it is", async () => {
    vi.stubGlobal("fetch", async () => answer(split("Missing key spec", [3]), 400));
    await expect(invokeWithBytes("http_send", {}, sizeOf)).rejects.toBe("Missing key spec");
  });
});
