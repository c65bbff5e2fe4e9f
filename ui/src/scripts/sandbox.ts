// The script sandbox: every run gets a fresh QuickJS runtime and context inside WebAssembly, with
// a memory limit, a stack limit and a deadline. User code exists here only as text handed to the
// engine; only JSON texts cross between the engine and this side.
//
// Making a runtime and context and evaluating chai and the prelude in them costs far more than a
// small script, so it is done once, ahead of time: the engine's memory is then copied as an image
// (imageBuild.ts; the program ships the one its build made), and every run starts from that image
// put back (engineImage.ts). Each run's runtime and context are therefore exactly the ones just
// made with chai and the prelude evaluated, whatever earlier runs did.
// Putting the image back, wrapping it and placing the host functions is done once a run has
// answered, while the worker waits for the next one, so a run starts with its user's part.
import type { QuickJSContext, QuickJSHandle, QuickJSRuntime, QuickJSWASMModule } from "quickjs-emscripten-core";
import { adoptImage, heapBytes, putImage, releaseImage, type EngineImage } from "./engineImage";
import { parseCollected, parseCollectedPart, SandboxSendRequestSchema } from "./outputSchema";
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

export interface ScriptRunnerOptions {
  /** Answers a newly loaded engine module: on the first run, and whenever runs overlap or an instance is replaced. */
  loadModule: () => Promise<QuickJSWASMModule>;
  /** Answers the image every run starts from (see imageBuild.ts), made by this engine build; called once and kept. */
  loadImage: () => Promise<EngineImage>;
  limits?: Partial<ScriptLimits>;
}

/** Time left to read the output once a run has stopped; only the prelude's own code runs then. */
const COLLECT_GRACE_MS = 1000;

/** Console texts are cut to this many characters when the whole output is too large to read... */
const CUT_CONSOLE_TEXT_TO = 65_536;
/** ...and to this many when it is still too large then. */
const CUT_CONSOLE_TEXT_FURTHER_TO = 1024;
const UNREADABLE_OUTPUT = "Script output could not be read whole: long console texts were cut, and any part still too large to read was left out";

/**
 * Idle engine instances kept for later runs (16 MiB of memory each); more exist only while runs
 * overlap, and are dropped when they end.
 */
const MAX_IDLE_INSTANCES = 1;

/** One loaded engine module, used by one run at a time. */
interface EngineInstance {
  module: QuickJSWASMModule;
  /** WebAssembly memory size beyond which runs stop: the size at load plus the memory limit. */
  heapCeiling: number;
  /** Memory size once the image was first put in; an instance that grew past it is dropped. */
  baseBytes: number | undefined;
  /** Set while its memory holds the image with nothing run in it yet, ready for the next run. */
  ready: PreparedContext | undefined;
  /** Set when the instance must not be used again (its memory grew too far, or it broke). */
  spent: boolean;
}

/** The run a prepared context's host functions and interrupt handler answer for. */
interface RunHooks {
  interrupted(): boolean;
  send(json: string): QuickJSHandle;
  timer(ms: number): QuickJSHandle;
}

/**
 * The image put back into an instance and wrapped, with the run limits set and `__host` on the
 * global object holding the host functions; the run adds its input and binds itself.
 */
interface PreparedContext {
  runtime: QuickJSRuntime;
  ctx: QuickJSContext;
  hostObject: QuickJSHandle;
  run: RunHooks | undefined;
}

/**
 * What every run starts from: the image of an engine whose runtime and context hold chai and
 * the evaluated prelude, and the idle instances it can be put into.
 */
interface Engine {
  image: EngineImage;
  idle: EngineInstance[];
}

export function createScriptRunner(options: ScriptRunnerOptions): ScriptRunner {
  const limits: ScriptLimits = { ...DEFAULT_SCRIPT_LIMITS, ...options.limits };
  let loading: Promise<Engine> | undefined;

  async function newInstance(): Promise<EngineInstance> {
    const module = await options.loadModule();
    return {
      module,
      heapCeiling: heapBytes(module) + limits.memoryBytes,
      baseBytes: undefined,
      ready: undefined,
      spent: false,
    };
  }

  /** Loads the engine once; `practise` then runs a small script before any run gets it. */
  async function engine(practise = false): Promise<Engine> {
    loading ??= (async () => {
      const [first, image] = await Promise.all([newInstance(), options.loadImage()]);
      const loaded: Engine = { image, idle: [] };
      // The web view compiles the engine's code as it first runs; a run made while nobody waits
      // takes that cost away from the user's first script.
      if (practise) await new SandboxRun(loaded, first, limits, PRACTICE_RUN, PRACTICE_HOST).execute().catch(() => undefined);
      if (!first.spent) {
        first.ready = prepare(first, image, limits);
        loaded.idle.push(first);
      }
      return loaded;
    })();
    try {
      return await loading;
    } catch (error) {
      loading = undefined;
      throw error;
    }
  }

  function release(current: Engine, instance: EngineInstance): void {
    const grown = instance.baseBytes !== undefined && heapBytes(instance.module) > instance.baseBytes;
    if (instance.spent || grown || current.idle.length >= MAX_IDLE_INSTANCES) return;
    current.idle.push(instance);
    // The image goes back in once this run's answer is on its way, unless a run took the
    // instance first (it then prepares the instance itself).
    setTimeout(() => {
      if (instance.ready || !current.idle.includes(instance)) return;
      try {
        instance.ready = prepare(instance, current.image, limits);
      } catch {
        instance.spent = true;
        current.idle.splice(current.idle.indexOf(instance), 1);
      }
    }, 0);
  }

  return {
    warm() {
      engine(true).catch(() => undefined);
    },
    async run(input: ScriptInput, host: ScriptHost): Promise<ScriptOutput> {
      const current = await engine();
      // Overlapping runs each take an instance of their own; a broken or grown one is replaced
      // by a fresh instance of the same engine, which the image is then put into.
      const instance = current.idle.pop() ?? (await newInstance());
      try {
        return await new SandboxRun(current, instance, limits, input, host).execute();
      } finally {
        release(current, instance);
      }
    },
  };
}

/** What a warmed engine runs first: the parts of the API most scripts use, chai's assertions among them. */
const PRACTICE_RUN: ScriptInput = {
  phase: "post",
  code: `vl.variables.set("a", vl.variables.get("a") ?? "1");
vl.test("practice", () => vl.expect(vl.response.json()).to.have.property("ok", true));
console.log(vl.response.code);`,
  context: {
    request: { id: "", name: "", method: "GET", url: "http://localhost/", headers: [], body: { mode: "none", raw: "", urlencoded: [], formdata: [] } },
    response: { code: 200, status: "OK", headers: [], body: '{"ok":true}', responseTime: 0, responseSize: 11 },
    variables: { environment: {}, collection: {}, globals: {}, local: {} },
  },
};
const PRACTICE_HOST: ScriptHost = { sendRequest: async () => ({ ok: false, error: "no sends in practice" }) };

/**
 * Puts the image into the instance and readies it for a run. The host functions answer for
 * whichever run is bound when the script calls them; none is called before a run binds itself.
 */
function prepare(instance: EngineInstance, image: EngineImage, limits: ScriptLimits): PreparedContext {
  putImage(instance.module, image);
  const { runtime, context: ctx } = adoptImage(instance.module, image);
  instance.baseBytes ??= heapBytes(instance.module);
  runtime.setMemoryLimit(limits.memoryBytes);
  runtime.setMaxStackSize(limits.maxStackBytes);
  const hostObject = ctx.newObject();
  const prepared: PreparedContext = { runtime, ctx, hostObject, run: undefined };
  runtime.setInterruptHandler(() => prepared.run?.interrupted() ?? false);
  const bound = () => {
    if (!prepared.run) throw new Error("No script run is bound to this engine");
    return prepared.run;
  };
  const functions: [string, QuickJSHandle][] = [
    ["send", ctx.newFunction("send", (json) => bound().send(ctx.getString(json)))],
    ["timer", ctx.newFunction("timer", (ms) => bound().timer(ctx.getNumber(ms)))],
    [
      "replaceIn",
      ctx.newFunction("replaceIn", (text, scopes) =>
        ctx.newString(replaceInScopes(ctx.getString(text), ctx.getString(scopes))),
      ),
    ],
  ];
  for (const [name, fn] of functions) {
    ctx.setProp(hostObject, name, fn);
    fn.dispose();
  }
  ctx.setProp(ctx.global, "__host", hostObject);
  return prepared;
}

/**
 * Describes an engine error: the deadline and memory by their own messages, anything else by
 * "{name}: {message}" (the name left out for a plain Error) with its stack.
 */
function describeError(
  ctx: QuickJSContext,
  handle: QuickJSHandle,
  limits: ScriptLimits,
  memoryExceeded: boolean,
): ScriptError {
  let value: unknown;
  try {
    value = ctx.dump(handle);
  } catch (error) {
    if (isHostStackOverflow(error)) throw error;
    value = "Script error";
  }
  if (value !== null && typeof value === "object") {
    const { name, message, stack } = value as { name?: unknown; message?: unknown; stack?: unknown };
    if (message === "interrupted") {
      return { message: memoryExceeded ? outOfMemoryMessage(limits) : timeoutMessage(limits) };
    }
    if (name === "InternalError" && message === "out of memory") return { message: outOfMemoryMessage(limits) };
    const text = String(message);
    const described: ScriptError = {
      message: name === undefined || name === "Error" || name === "" ? text : `${String(name)}: ${text}`,
    };
    if (typeof stack === "string" && stack !== "") described.stack = stack;
    return described;
  }
  return { message: String(value) };
}

/** Thrown inside this file when the host's own stack ran out during an engine call. */
function isHostStackOverflow(error: unknown): boolean {
  return error instanceof RangeError;
}

type Wake = () => void;

class SandboxRun implements RunHooks {
  private readonly runtime: QuickJSRuntime;
  private readonly ctx: QuickJSContext;
  private deadline: number;
  private disposed = false;
  private memoryExceeded = false;
  /** Set when the run must end now, whatever the script is doing. */
  private abortError: ScriptError | undefined;
  private readonly hostTimers = new Set<ReturnType<typeof setTimeout>>();
  private wake: Wake | undefined;
  private readonly hostObject: QuickJSHandle;

  constructor(
    private readonly engine: Engine,
    private readonly instance: EngineInstance,
    private readonly limits: ScriptLimits,
    private readonly input: ScriptInput,
    private readonly host: ScriptHost,
  ) {
    this.deadline = Date.now() + limits.timeoutMs;
    host.started?.();
    // The run's runtime and context are the image's, as fresh as when it was taken.
    let prepared: PreparedContext;
    try {
      prepared = instance.ready ?? prepare(instance, engine.image, limits);
    } catch (error) {
      instance.spent = true;
      throw error;
    } finally {
      instance.ready = undefined;
    }
    ({ runtime: this.runtime, ctx: this.ctx, hostObject: this.hostObject } = prepared);
    prepared.run = this;
  }

  interrupted(): boolean {
    return Date.now() > this.deadline || this.checkHeap();
  }

  async execute(): Promise<ScriptOutput> {
    try {
      return await this.steps();
    } catch (error) {
      // Whatever escaped an engine call may have left the instance half-way through it.
      this.breakEngine();
      if (!isHostStackOverflow(error)) throw error;
      return emptyOutput({ message: "InternalError: stack overflow" });
    } finally {
      this.dispose();
    }
  }

  private async steps(): Promise<ScriptOutput> {
    const { ctx } = this;
    this.giveInput();

    // The prelude's own part of the run: it takes `__host` and sets up the API.
    const boot = ctx.getProp(ctx.global, "__vl_boot");
    const booted = ctx.callFunction(boot, ctx.undefined);
    boot.dispose();
    if (booted.error) return emptyOutput(this.describeAndDispose(booted.error));
    booted.value.dispose();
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

  /** The prelude's text of the output, or of one part of it (see `done` in the prelude); null when it could not make one. */
  private outputText(done: QuickJSHandle, part?: string, cap?: number): string | null {
    // The prelude's serialiser is our own code; give it a short time of its own.
    this.deadline = Date.now() + COLLECT_GRACE_MS;
    const args = part === undefined ? [] : [this.ctx.newString(part), this.ctx.newNumber(cap ?? 0)];
    const result = this.ctx.callFunction(done, this.ctx.undefined, ...args);
    for (const arg of args) arg.dispose();
    if (result.error) {
      result.error.dispose();
      return null;
    }
    const json = this.ctx.typeof(result.value) === "string" ? this.ctx.getString(result.value) : null;
    result.value.dispose();
    return json;
  }

  private collect(done: QuickJSHandle, error: ScriptError | undefined): ScriptOutput {
    const whole = this.outputText(done);
    const collected = whole === null ? null : parseCollected(whole, this.limits);
    if (collected) {
      const output: ScriptOutput = { mutations: collected.mutations, tests: collected.tests, console: collected.console };
      const finalError = error ?? collected.asyncError;
      if (finalError) output.error = finalError;
      return output;
    }
    // Too large to make whole within the memory limit (a console text of many megabytes): the
    // parts one at a time, long console texts cut, and a part that still cannot be made left out.
    const part = <K extends "mutations" | "tests" | "asyncError" | "console">(name: K, cap?: number) => {
      const json = this.outputText(done, name, cap);
      return json === null ? null : parseCollectedPart(name, json, this.limits);
    };
    const output = emptyOutput();
    output.mutations = part("mutations") ?? output.mutations;
    output.tests = part("tests") ?? [];
    output.console = part("console", CUT_CONSOLE_TEXT_TO) ?? part("console", CUT_CONSOLE_TEXT_FURTHER_TO) ?? [];
    output.error = error ?? part("asyncError") ?? { message: UNREADABLE_OUTPUT };
    return output;
  }

  /**
   * Waits for an engine promise by its state, which the engine reports without running any
   * script code. The engine moves on only when host answers arrive, so each answer wakes this
   * loop; the deadline and an abort wake it too.
   */
  private async waitFor(promise: QuickJSHandle): Promise<ScriptError | undefined> {
    for (;;) {
      if (!this.abortError) this.runJobs();
      if (this.abortError) return this.abortError;
      const state = this.ctx.getPromiseState(promise);
      if (state.type === "fulfilled") {
        if (!state.notAPromise) state.value.dispose();
        return undefined;
      }
      if (state.type === "rejected") return this.describeAndDispose(state.error);
      const left = this.deadline - Date.now();
      if (left <= 0) return { message: timeoutMessage(this.limits) };
      // Started for every wait: a timer can fire before the clock shows the deadline (a clock
      // set back, or timers and the clock rounding their milliseconds apart).
      const timer = setTimeout(() => this.wake?.(), left);
      await new Promise<void>((resolve) => {
        this.wake = resolve;
      });
      clearTimeout(timer);
      this.wake = undefined;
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
    if (heapBytes(this.instance.module) <= this.instance.heapCeiling) return false;
    this.memoryExceeded = true;
    this.instance.spent = true;
    this.abortError ??= { message: outOfMemoryMessage(this.limits) };
    return true;
  }

  private breakEngine(): void {
    this.instance.spent = true;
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
    return describeError(this.ctx, handle, this.limits, this.memoryExceeded);
  }

  /** The run's input, beside the host functions in `__host`; the prelude removes it at once. */
  private giveInput(): void {
    const { ctx } = this;
    const input = ctx.newString(
      JSON.stringify({ phase: this.input.phase, context: this.input.context, limits: this.limits }),
    );
    ctx.setProp(this.hostObject, "input", input);
    input.dispose();
    this.hostObject.dispose();
  }

  /** An engine promise, settled later with a host answer, unless the run is over by then. */
  private deferred(answer: Promise<string>): QuickJSHandle {
    const deferred = this.ctx.newPromise();
    void answer.then((text) => {
      if (this.disposed) return;
      try {
        const value = this.ctx.newString(text);
        deferred.resolve(value);
        value.dispose();
        deferred.dispose();
        // An answer that takes the memory past its ceiling ends the run before the script sees it.
        if (!this.checkHeap()) this.runJobs();
      } catch (error) {
        this.instance.spent = true;
        if (!isHostStackOverflow(error)) throw error;
        this.abortError ??= { message: "InternalError: stack overflow" };
        this.breakEngine();
      }
      this.wake?.();
    });
    return deferred.handle;
  }

  send(json: string): QuickJSHandle {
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

  timer(ms: number): QuickJSHandle {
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
    this.disposed = true;
    if (this.hostObject.alive) this.hostObject.dispose();
    // Nothing inside the engine is freed: the next run puts the image back over all of it. After
    // the host's own stack ran out inside the engine its state cannot be trusted, and the
    // instance has been marked spent, so it is dropped whole.
    releaseImage(this.instance.module, this.engine.image);
  }
}
