// The script sandbox: every run gets a fresh QuickJS runtime and context inside WebAssembly, with
// a memory limit, a stack limit and a deadline. User code exists here only as text handed to the
// engine; only JSON texts cross between the engine and this side.
import type { QuickJSContext, QuickJSHandle, QuickJSRuntime, QuickJSWASMModule } from "quickjs-emscripten-core";
import preludeSource from "./prelude.js?raw";
import { parseCollected, SandboxSendRequestSchema } from "./outputSchema";
import { replaceInScopes } from "./replaceIn";
import {
  DEFAULT_SCRIPT_LIMITS,
  emptyOutput,
  outOfMemoryMessage,
  timeoutMessage,
  type SandboxSendResult,
  type ScriptError,
  type ScriptHost,
  type ScriptInput,
  type ScriptLimits,
  type ScriptOutput,
  type ScriptRunner,
} from "./types";

export const SANDBOX_PRELUDE: string = preludeSource;

export interface ScriptRunnerOptions {
  /** Answers the loaded engine module; called on the first run and kept. */
  loadModule: () => Promise<QuickJSWASMModule>;
  /** Answers the chai source text (undefined when there is none); called once and kept. */
  loadChaiSource: () => Promise<string | undefined>;
  limits?: Partial<ScriptLimits>;
}

/** Time left to read the output once a run has stopped; only the prelude's own code runs then. */
const COLLECT_GRACE_MS = 1000;

/** A loaded engine module and what is known about its health. */
interface Engine {
  module: QuickJSWASMModule;
  chaiSource: string | undefined;
  /** WebAssembly memory size beyond which runs stop: the size at load plus the memory limit. */
  heapCeiling: number;
  /** Set when the engine must not be used for new runs (its memory grew too far, or it broke). */
  spent: boolean;
}

// The engine's own accounting does not see every allocation in this build, so the WebAssembly
// memory itself is watched as well. The module object does not publish its heap; read it here.
function heapBytes(module: QuickJSWASMModule): number {
  const inner = (module as unknown as { module?: { HEAPU8?: Uint8Array } }).module;
  return inner?.HEAPU8?.buffer.byteLength ?? 0;
}

export function createScriptRunner(options: ScriptRunnerOptions): ScriptRunner {
  const limits: ScriptLimits = { ...DEFAULT_SCRIPT_LIMITS, ...options.limits };
  let loading: Promise<Engine> | undefined;
  let chaiSource: Promise<string | undefined> | undefined;

  async function engine(): Promise<Engine> {
    loading ??= (async () => {
      const module = await options.loadModule();
      chaiSource ??= options.loadChaiSource();
      const source = await chaiSource;
      return { module, chaiSource: source, heapCeiling: heapBytes(module) + limits.memoryBytes, spent: false };
    })();
    try {
      const current = await loading;
      // Memory never shrinks: once it has grown past the ceiling, every run there would stop.
      if (heapBytes(current.module) > current.heapCeiling) current.spent = true;
      if (!current.spent) return current;
      // A spent engine is replaced by a fresh module with fresh memory; runs still in progress
      // on the old one finish there.
      loading = undefined;
      return await engine();
    } catch (error) {
      loading = undefined;
      chaiSource = undefined;
      throw error;
    }
  }

  return {
    async run(input: ScriptInput, host: ScriptHost): Promise<ScriptOutput> {
      const current = await engine();
      return new SandboxRun(current, limits, input, host).execute();
    },
  };
}

/** Thrown inside this file when the host's own stack ran out during an engine call. */
function isHostStackOverflow(error: unknown): boolean {
  return error instanceof RangeError;
}

type Wake = () => void;

class SandboxRun {
  private readonly runtime: QuickJSRuntime;
  private readonly ctx: QuickJSContext;
  private deadline: number;
  private disposed = false;
  private memoryExceeded = false;
  /** Set when the run must end now, whatever the script is doing. */
  private abortError: ScriptError | undefined;
  private readonly openPromises = new Set<{ dispose(): void; alive: boolean }>();
  private readonly hostTimers = new Set<ReturnType<typeof setTimeout>>();
  private wake: Wake | undefined;

  constructor(
    private readonly engine: Engine,
    private readonly limits: ScriptLimits,
    private readonly input: ScriptInput,
    private readonly host: ScriptHost,
  ) {
    this.deadline = Date.now() + limits.timeoutMs;
    this.runtime = engine.module.newRuntime();
    this.runtime.setMemoryLimit(limits.memoryBytes);
    this.runtime.setMaxStackSize(limits.maxStackBytes);
    this.runtime.setInterruptHandler(() => Date.now() > this.deadline || this.checkHeap());
    this.ctx = this.runtime.newContext();
  }

  async execute(): Promise<ScriptOutput> {
    try {
      return await this.steps();
    } catch (error) {
      if (!isHostStackOverflow(error)) throw error;
      this.breakEngine();
      return emptyOutput({ message: "InternalError: stack overflow" });
    } finally {
      this.dispose();
    }
  }

  private async steps(): Promise<ScriptOutput> {
    const { ctx } = this;
    this.installHost();

    const prelude = ctx.evalCode(SANDBOX_PRELUDE, "vl-prelude.js");
    if (prelude.error) return emptyOutput(this.describeAndDispose(prelude.error));
    prelude.value.dispose();
    // Taken now, before user code runs, so the script cannot put its own functions in their place.
    const settle = ctx.getProp(ctx.global, "__vl_settle");
    const done = ctx.getProp(ctx.global, "__vl_done");
    try {
      let error = await this.runScript();
      if (error?.message !== timeoutMessage(this.limits) && !this.abortError) {
        const settled = await this.callAndWait(settle);
        error ??= settled;
      }
      error = this.abortError ?? error;
      return this.collect(done, error);
    } finally {
      settle.dispose();
      done.dispose();
    }
  }

  private async runScript(): Promise<ScriptError | undefined> {
    const wrapped = `(async () => {\n${this.input.code}\n})()`;
    const result = this.ctx.evalCode(wrapped, "script.js");
    if (result.error) return this.describeAndDispose(result.error);
    try {
      return await this.waitFor(result.value);
    } finally {
      result.value.dispose();
    }
  }

  private async callAndWait(fn: QuickJSHandle): Promise<ScriptError | undefined> {
    const result = this.ctx.callFunction(fn, this.ctx.undefined);
    if (result.error) return this.describeAndDispose(result.error);
    try {
      return await this.waitFor(result.value);
    } finally {
      result.value.dispose();
    }
  }

  private collect(done: QuickJSHandle, error: ScriptError | undefined): ScriptOutput {
    // The prelude's serialiser is our own code; give it a short time of its own.
    this.deadline = Date.now() + COLLECT_GRACE_MS;
    const result = this.ctx.callFunction(done, this.ctx.undefined);
    if (result.error) {
      result.error.dispose();
      return emptyOutput(error);
    }
    const json = this.ctx.typeof(result.value) === "string" ? this.ctx.getString(result.value) : "";
    result.value.dispose();
    const collected = parseCollected(json, this.limits);
    if (!collected) return emptyOutput(error ?? { message: "Script output could not be read" });
    const output: ScriptOutput = { mutations: collected.mutations, tests: collected.tests, console: collected.console };
    const finalError = error ?? collected.asyncError;
    if (finalError) output.error = finalError;
    return output;
  }

  /**
   * Waits for an engine promise by its state, which the engine reports without running any
   * script code. The engine moves on only when host answers arrive, so each answer wakes this
   * loop; the deadline and an abort wake it too.
   */
  private async waitFor(promise: QuickJSHandle): Promise<ScriptError | undefined> {
    const timer = setTimeout(() => this.wake?.(), Math.max(0, this.deadline - Date.now()));
    try {
      for (;;) {
        this.runJobs();
        if (this.abortError) return this.abortError;
        const state = this.ctx.getPromiseState(promise);
        if (state.type === "fulfilled") {
          if (!state.notAPromise) state.value.dispose();
          return undefined;
        }
        if (state.type === "rejected") return this.describeAndDispose(state.error);
        if (Date.now() >= this.deadline) return { message: timeoutMessage(this.limits) };
        await new Promise<void>((resolve) => {
          this.wake = resolve;
        });
        this.wake = undefined;
      }
    } finally {
      clearTimeout(timer);
    }
  }

  private runJobs(): void {
    for (;;) {
      const result = this.runtime.executePendingJobs();
      if (!result.error) return;
      // A job can fail only with an error no script can catch: the deadline or memory.
      const error = this.describeAndDispose(result.error);
      if (error.message === timeoutMessage(this.limits) || error.message === outOfMemoryMessage(this.limits)) {
        this.abortError ??= error;
        return;
      }
    }
  }

  private checkHeap(): boolean {
    if (heapBytes(this.engine.module) <= this.engine.heapCeiling) return false;
    this.memoryExceeded = true;
    this.engine.spent = true;
    this.abortError ??= { message: outOfMemoryMessage(this.limits) };
    return true;
  }

  private breakEngine(): void {
    this.engine.spent = true;
    this.disposed = true;
  }

  private describeAndDispose(handle: QuickJSHandle): ScriptError {
    try {
      return this.describe(handle);
    } finally {
      handle.dispose();
    }
  }

  private describe(handle: QuickJSHandle): ScriptError {
    let value: unknown;
    try {
      value = this.ctx.dump(handle);
    } catch (error) {
      if (isHostStackOverflow(error)) throw error;
      value = "Script error";
    }
    if (value !== null && typeof value === "object") {
      const { name, message, stack } = value as { name?: unknown; message?: unknown; stack?: unknown };
      if (message === "interrupted") {
        return { message: this.memoryExceeded ? outOfMemoryMessage(this.limits) : timeoutMessage(this.limits) };
      }
      if (name === "InternalError" && message === "out of memory") return { message: outOfMemoryMessage(this.limits) };
      const text = String(message);
      const described: ScriptError = {
        message: name === undefined || name === "Error" || name === "" ? text : `${String(name)}: ${text}`,
      };
      if (typeof stack === "string" && stack !== "") described.stack = stack;
      return described;
    }
    return { message: String(value) };
  }

  /** `__host`: the run's input and the four host functions; the prelude removes it at once. */
  private installHost(): void {
    const { ctx } = this;
    const hostObject = ctx.newObject();
    const input = ctx.newString(
      JSON.stringify({ phase: this.input.phase, context: this.input.context, limits: this.limits }),
    );
    ctx.setProp(hostObject, "input", input);
    input.dispose();
    const functions: [string, QuickJSHandle][] = [
      ["send", ctx.newFunction("send", (json) => this.send(ctx.getString(json)))],
      ["timer", ctx.newFunction("timer", (ms) => this.timer(ctx.getNumber(ms)))],
      [
        "replaceIn",
        ctx.newFunction("replaceIn", (text, scopes) =>
          ctx.newString(replaceInScopes(ctx.getString(text), ctx.getString(scopes))),
        ),
      ],
      ["loadChai", ctx.newFunction("loadChai", () => this.loadChai())],
    ];
    for (const [name, fn] of functions) {
      ctx.setProp(hostObject, name, fn);
      fn.dispose();
    }
    ctx.setProp(ctx.global, "__host", hostObject);
    hostObject.dispose();
  }

  private loadChai(): QuickJSHandle | { error: QuickJSHandle } {
    const { ctx } = this;
    const source = this.engine.chaiSource;
    if (source === undefined) return { error: ctx.newError("chai is not available") };
    // While it loads, chai looks for the global object under `self` or `global`.
    const hadSelf = ctx.getProp(ctx.global, "self").consume((h) => ctx.typeof(h) !== "undefined");
    if (!hadSelf) ctx.setProp(ctx.global, "self", ctx.global);
    const result = ctx.evalCode(source, "chai.js");
    if (!hadSelf) ctx.evalCode("delete globalThis.self").dispose();
    if (result.error) return { error: result.error };
    result.value.dispose();
    return ctx.undefined;
  }

  /** An engine promise, settled later with a host answer, unless the run is over by then. */
  private deferred(answer: Promise<string>): QuickJSHandle {
    const deferred = this.ctx.newPromise();
    this.openPromises.add(deferred);
    void answer.then((text) => {
      if (this.disposed || !deferred.alive) return;
      this.openPromises.delete(deferred);
      try {
        const value = this.ctx.newString(text);
        deferred.resolve(value);
        value.dispose();
        deferred.dispose();
        this.checkHeap();
        this.runJobs();
      } catch (error) {
        if (!isHostStackOverflow(error)) throw error;
        this.abortError ??= { message: "InternalError: stack overflow" };
        this.breakEngine();
      }
      this.wake?.();
    });
    return deferred.handle;
  }

  private send(json: string): QuickJSHandle {
    const answer = (async (): Promise<SandboxSendResult> => {
      try {
        const request = SandboxSendRequestSchema.parse(JSON.parse(json));
        return await this.host.sendRequest(request);
      } catch (error) {
        return { ok: false, error: error instanceof Error ? error.message : String(error) };
      }
    })();
    return this.deferred(answer.then((result) => JSON.stringify(result)));
  }

  private timer(ms: number): QuickJSHandle {
    // Host timers take at most 2^31 - 1 ms; a longer one outlasts every deadline anyway.
    const delay = Number.isFinite(ms) && ms > 0 ? Math.min(ms, 2_147_483_647) : 0;
    return this.deferred(
      new Promise<string>((resolve) => {
        const id = setTimeout(() => {
          this.hostTimers.delete(id);
          resolve("");
        }, delay);
        this.hostTimers.add(id);
      }),
    );
  }

  private dispose(): void {
    for (const id of this.hostTimers) clearTimeout(id);
    this.hostTimers.clear();
    const broken = this.disposed;
    this.disposed = true;
    // After the host's own stack ran out inside the engine, its state cannot be trusted and
    // freeing it can abort; the engine is dropped whole instead.
    if (broken) return;
    try {
      for (const deferred of this.openPromises) if (deferred.alive) deferred.dispose();
      this.openPromises.clear();
      this.ctx.dispose();
      this.runtime.dispose();
    } catch {
      this.engine.spent = true;
    }
  }
}
