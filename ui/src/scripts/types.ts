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

export type ScriptPhase = "pre" | "post";

/** One header, URL-encoded or form-data row as scripts see it. */
export interface ScriptRow {
  key: string;
  value: string;
  disabled?: boolean;
}

/** The request as scripts see it; `id` is empty for an unsaved draft. */
export interface ScriptRequest {
  id: string;
  name: string;
  method: string;
  url: string;
  headers: ScriptRow[];
  body: {
    mode: string;
    raw: string;
    urlencoded: ScriptRow[];
    formdata: ScriptRow[];
  };
}

/** The response as scripts see it; `body` is empty for a binary body. */
export interface ScriptResponse {
  code: number;
  status: string;
  headers: { key: string; value: string }[];
  body: string;
  responseTime: number;
  responseSize: number;
}

export type VariableMap = Record<string, string>;

export interface ScriptVariables {
  environment: VariableMap;
  collection: VariableMap;
  globals: VariableMap;
  local: VariableMap;
}

export interface ScriptContext {
  request: ScriptRequest;
  /** Present only in the "post" phase. */
  response?: ScriptResponse;
  variables: ScriptVariables;
}

export interface ScriptInput {
  phase: ScriptPhase;
  code: string;
  context: ScriptContext;
}

export type VariableOp = { op: "set"; key: string; value: string } | { op: "unset"; key: string };

export interface ScriptMutations {
  environment: VariableOp[];
  collection: VariableOp[];
  globals: VariableOp[];
  local: VariableOp[];
  /** Present only when a pre-request script changed the request. */
  request?: ScriptRequest;
}

export interface TestResult {
  name: string;
  passed: boolean;
  error?: string;
}

export type ScriptConsoleLevel = "log" | "info" | "warn" | "error";

export interface ScriptConsoleEntry {
  level: ScriptConsoleLevel;
  args: string[];
  ts: number;
}

export interface ScriptError {
  message: string;
  stack?: string;
}

export interface ScriptOutput {
  mutations: ScriptMutations;
  tests: TestResult[];
  console: ScriptConsoleEntry[];
  error?: ScriptError;
}

export type SandboxSendBody =
  | { mode: "raw"; raw: string }
  | { mode: "urlencoded"; urlencoded: { key: string; value: string }[] };

/** What `vl.sendRequest` asks the caller to send. */
export interface SandboxSendRequest {
  url: string;
  method: string;
  headers: { key: string; value: string }[];
  body?: SandboxSendBody;
}

export type SandboxSendResult = { ok: true; response: ScriptResponse } | { ok: false; error: string };

/** Given by the caller of a run. */
export interface ScriptHost {
  sendRequest(request: SandboxSendRequest): Promise<SandboxSendResult>;
}

export interface ScriptRunner {
  run(input: ScriptInput, host: ScriptHost): Promise<ScriptOutput>;
}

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
