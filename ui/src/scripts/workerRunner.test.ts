import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FromWorkerMessage, ScriptWorker, ToWorkerMessage } from "./messages";
import { emptyVariables, NO_SENDS, nodeRunner, preInput, sampleRequest } from "./testing";
import { emptyOutput, type ScriptHost } from "./types";
import { createWorkerLoop } from "./workerLoop";
import { createWorkerScriptRunner } from "./workerRunner";

class FakeWorker implements ScriptWorker {
  posted: ToWorkerMessage[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<FromWorkerMessage>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  postMessage(message: ToWorkerMessage) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  answer(message: FromWorkerMessage) {
    this.onmessage?.({ data: message } as MessageEvent<FromWorkerMessage>);
  }
  /** As a browser reports a worker whose script cannot be loaded (an ErrorEvent, its message often empty). */
  fail(message: string) {
    this.onerror?.(Object.assign(new Event("error", { cancelable: true }), { message }));
  }
}

function setup() {
  const workers: FakeWorker[] = [];
  const runner = createWorkerScriptRunner(() => {
    const worker = new FakeWorker();
    workers.push(worker);
    return worker;
  });
  return { workers, runner };
}

const input = preInput("1");
const done = (runId: number, message = "ok") => ({ type: "done" as const, runId, output: emptyOutput({ message }) });

describe("the worker runner", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("starts one worker on the first run and numbers runs across restarts", async () => {
    const { workers, runner } = setup();
    expect(workers).toHaveLength(0);
    const first = runner.run(input, NO_SENDS);
    const second = runner.run(input, NO_SENDS);
    expect(workers).toHaveLength(1);
    expect(workers[0]!.posted).toEqual([
      { type: "run", runId: 1, input },
      { type: "run", runId: 2, input },
    ]);
    workers[0]!.answer(done(2, "second"));
    workers[0]!.answer({ type: "failed", runId: 1, message: "Engine could not be loaded" });
    expect(await second).toEqual(emptyOutput({ message: "second" }));
    expect(await first).toEqual(emptyOutput({ message: "Engine could not be loaded" }));
  });

  it("passes sends to the run's host and answers the same worker", async () => {
    const { workers, runner } = setup();
    const response = { ok: false as const, error: "refused" };
    const host: ScriptHost = { sendRequest: vi.fn(async () => response) };
    const request = { url: "https://a.example", method: "GET", headers: [] };
    void runner.run(input, host);
    workers[0]!.answer({ type: "send", runId: 1, sendId: 7, request });
    await vi.waitFor(() => expect(workers[0]!.posted).toHaveLength(2));
    expect(host.sendRequest).toHaveBeenCalledWith(request);
    expect(workers[0]!.posted[1]).toEqual({ type: "sendResult", sendId: 7, response });
  });

  it("restarts a stuck worker 7000 ms after its run started and settles every run pending on it", async () => {
    const { workers, runner } = setup();
    const stuck = runner.run(input, NO_SENDS);
    workers[0]!.answer({ type: "started", runId: 1 });
    await vi.advanceTimersByTimeAsync(3000);
    const other = runner.run(input, NO_SENDS);
    workers[0]!.answer({ type: "started", runId: 2 });
    await vi.advanceTimersByTimeAsync(3999);
    expect(workers[0]!.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(workers[0]!.terminated).toBe(true);
    expect(await stuck).toEqual(emptyOutput({ message: "Script timed out after 5 s" }));
    expect(await other).toEqual(emptyOutput({ message: "Script runner restarted" }));

    // Late messages from the old worker are ignored; the next run starts a new worker.
    const sendHost: ScriptHost = { sendRequest: vi.fn(async () => ({ ok: false as const, error: "x" })) };
    const next = runner.run(input, sendHost);
    workers[0]!.answer(done(3, "from the old worker"));
    workers[0]!.answer({ type: "send", runId: 3, sendId: 1, request: { url: "u", method: "GET", headers: [] } });
    expect(sendHost.sendRequest).not.toHaveBeenCalled();
    expect(workers).toHaveLength(2);
    expect(workers[1]!.posted[0]).toMatchObject({ type: "run", runId: 3 });
    workers[1]!.answer(done(3, "fresh"));
    expect(await next).toEqual(emptyOutput({ message: "fresh" }));
  });

  // The engine's deadline counts from the run's start in the worker; a slow first start of the
  // engine must not bring the watchdog forward of it, and an engine that never starts is replaced.
  it.each([
    { startsAfterMs: 6000, firesAfterMs: 6000 + 7000 },
    { startsAfterMs: 20_000, firesAfterMs: 20_000 + 7000 },
    { startsAfterMs: null, firesAfterMs: 30_000 },
  ])("with the engine started after $startsAfterMs ms, the watchdog fires at $firesAfterMs ms", async ({ startsAfterMs, firesAfterMs }) => {
    const { workers, runner } = setup();
    const run = runner.run(input, NO_SENDS);
    if (startsAfterMs !== null) {
      await vi.advanceTimersByTimeAsync(startsAfterMs);
      workers[0]!.answer({ type: "started", runId: 1 });
    }
    await vi.advanceTimersByTimeAsync(firesAfterMs - (startsAfterMs ?? 0) - 1);
    expect(workers[0]!.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(workers[0]!.terminated).toBe(true);
    expect(await run).toEqual(emptyOutput({ message: "Script timed out after 5 s" }));
  });

  it("ignores messages for runs that are not pending and stops the watchdog on delivery", async () => {
    const { workers, runner } = setup();
    const run = runner.run(input, NO_SENDS);
    workers[0]!.answer(done(99));
    workers[0]!.answer(done(1));
    workers[0]!.answer(done(1, "again"));
    expect(await run).toEqual(emptyOutput({ message: "ok" }));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(workers[0]!.terminated).toBe(false);
  });

  it.each([
    { said: "", answer: "The script worker could not be started" },
    { said: "SyntaxError: Unexpected token", answer: "The script worker could not be started: SyntaxError: Unexpected token" },
  ])("answers at once when the worker fails to load ($said), and starts a new one for the next run", async ({ said, answer }) => {
    const { workers, runner } = setup();
    const first = runner.run(input, NO_SENDS);
    const second = runner.run(input, NO_SENDS);
    workers[0]!.fail(said);
    expect(await first).toEqual(emptyOutput({ message: answer }));
    expect(await second).toEqual(emptyOutput({ message: answer }));
    expect(workers[0]!.terminated).toBe(true);
    const third = runner.run(input, NO_SENDS);
    expect(workers).toHaveLength(2);
    workers[1]!.answer(done(3));
    expect(await third).toEqual(emptyOutput({ message: "ok" }));
  });

  it("fails a run when the worker cannot be started", async () => {
    const runner = createWorkerScriptRunner(() => {
      throw new Error("Workers are blocked");
    });
    await expect(runner.run(input, NO_SENDS)).rejects.toThrow("Workers are blocked");
  });
});

describe("the worker message loop", () => {
  it.each([[{ runId: 1, input: preInput("vl.environment.set('a', 1)") }], [{ type: "run", runId: 1, input: preInput("vl.environment.set('a', 1)") }]])(
    "starts a run for %o",
    async (message) => {
      const posted: FromWorkerMessage[] = [];
      const loop = createWorkerLoop(nodeRunner(), (m) => posted.push(m));
      loop(message as ToWorkerMessage);
      await vi.waitFor(() => expect(posted).toHaveLength(2), { timeout: 5000 });
      expect(posted[0]).toEqual({ type: "started", runId: 1 });
      expect(posted[1]).toMatchObject({ type: "done", runId: 1, output: { mutations: { environment: [{ op: "set", key: "a", value: "1" }] } } });
    },
  );

  it("hands send answers to the waiting run and ignores unknown send ids", async () => {
    const posted: FromWorkerMessage[] = [];
    const loop = createWorkerLoop(nodeRunner(), (m) => posted.push(m));
    loop({
      type: "run",
      runId: 4,
      input: { phase: "pre", code: "const r = await vl.sendRequest('https://a.example'); console.log(r.code)", context: { request: sampleRequest(), variables: emptyVariables() } },
    });
    await vi.waitFor(() => expect(posted).toHaveLength(2), { timeout: 5000 });
    expect(posted[0]).toEqual({ type: "started", runId: 4 });
    expect(posted[1]).toEqual({ type: "send", runId: 4, sendId: 1, request: { url: "https://a.example", method: "GET", headers: [] } });
    loop({ type: "sendResult", sendId: 42, response: { ok: false, error: "stray" } });
    const response = { code: 204, status: "No Content", headers: [], body: "", responseTime: 1, responseSize: 0 };
    loop({ type: "sendResult", sendId: 1, response: { ok: true, response } });
    await vi.waitFor(() => expect(posted).toHaveLength(3), { timeout: 5000 });
    expect(posted[2]).toMatchObject({ type: "done", runId: 4, output: { console: [{ args: ["204"] }] } });
  });

  it("reports a runner that cannot load its engine", async () => {
    const posted: FromWorkerMessage[] = [];
    const failing = { run: () => Promise.reject("no engine") };
    createWorkerLoop(failing, (m) => posted.push(m))({ type: "run", runId: 2, input });
    await vi.waitFor(() => expect(posted).toEqual([{ type: "failed", runId: 2, message: "no engine" }]));
  });
});
