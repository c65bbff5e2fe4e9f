import { afterEach, describe, expect, it, vi } from "vitest";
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
  const whole = new Uint8Array([...new TextEncoder().encode(head), 10, ...body]);
  const cut = (at: number[]) => [0, ...at, whole.length].slice(1).map((end, i, ends) => whole.subarray(i === 0 ? 0 : ends[i - 1], end));
  const sizeOf = (value: { size: number }) => value.size;

  it.each([
    ["one piece", []],
    ["the head cut inside a character", [8, 9]],
    ["the newline alone", [head.length + 2, head.length + 3]],
    ["cut right after the newline, with empty pieces", [head.length + 3, head.length + 3, head.length + 100]],
  ])("reads the value and the bytes: %s", async (_, at) => {
    vi.stubGlobal("fetch", async () => answer(cut(at)));
    const { value, bytes } = await invokeWithBytes("http_send", {}, sizeOf);
    expect(value).toEqual({ name: "Grüße", size: 300 });
    expect(bytes).toEqual(body);
  });

  it.each([
    ["fewer bytes than announced", 301, "answered 300 of 301 bytes"],
    ["more bytes than announced", 299, "answered more bytes than it announced"],
  ])("refuses %s", async (_, size, message) => {
    vi.stubGlobal("fetch", async () => answer(cut([50])));
    await expect(invokeWithBytes("http_send", {}, () => size)).rejects.toThrow(message);
  });

  it("throws a rejection's text as it is", async () => {
    vi.stubGlobal("fetch", async () => answer(split("Missing key spec", [3]), 400));
    await expect(invokeWithBytes("http_send", {}, sizeOf)).rejects.toBe("Missing key spec");
  });
});
