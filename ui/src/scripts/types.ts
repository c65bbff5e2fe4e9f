import type { ScriptConsoleEntry, ScriptError, ScriptOutput, SandboxSendRequest } from "../request/scriptRun";

// The records of one script run: what goes into the sandbox and what comes out of it.

export interface ScriptLimits {
  /** Wall-clock time of one run, counted once the engine and the chai source are ready. */
  timeoutMs: number;
  /** Memory limit of the run's engine runtime. */
  memoryBytes: number;
  /** Console entries kept per run (one truncation warning may follow them). */
  maxConsoleEntries: number;
  /** Calls of `vl.sendRequest` per run. */
  maxSendRequests: number;
  /** Maximum stack size of the engine runtime. */
  maxStackBytes: number;
}

export const DEFAULT_SCRIPT_LIMITS: Readonly<ScriptLimits> = Object.freeze({
  timeoutMs: 5000,
  memoryBytes: 64 * 1024 * 1024,
  maxConsoleEntries: 1000,
  maxSendRequests: 10,
  // The engine's stack check must trip before the browser's own stack runs out: deep engine
  // recursion is deep WebAssembly recursion, and a worker thread has a small native stack. With
  // 1 MiB the host's RangeError escaped first; 192 KiB gives the engine's own "stack overflow".
  maxStackBytes: 192 * 1024,
});

// The run records are the send pipeline's contract with the runner; they are defined once, there.
export type {
  ScriptConsoleEntry,
  ScriptContext,
  ScriptError,
  ScriptHost,
  ScriptInput,
  ScriptMutations,
  ScriptOutput,
  ScriptPhase,
  ScriptRunner,
  ScriptVariables,
  SandboxSendRequest,
  SandboxSendResult,
  TestResult,
  VariableOp,
} from "../request/scriptRun";
export type { ScriptRequest, ScriptResponse, ScriptRow } from "../request/scriptViews";

export type VariableMap = Record<string, string>;
export type ScriptConsoleLevel = ScriptConsoleEntry["level"];
export type SandboxSendBody = NonNullable<SandboxSendRequest["body"]>;

export function emptyOutput(error?: ScriptError): ScriptOutput {
  const output: ScriptOutput = {
    mutations: { environment: [], collection: [], globals: [], local: [] },
    tests: [],
    console: [],
  };
  if (error) output.error = error;
  return output;
}

export function timeoutMessage(limits: ScriptLimits): string {
  return `Script timed out after ${limits.timeoutMs / 1000} s`;
}

export function outOfMemoryMessage(limits: ScriptLimits): string {
  return `Script ran out of memory (${limits.memoryBytes / 1_048_576} MB limit)`;
}
