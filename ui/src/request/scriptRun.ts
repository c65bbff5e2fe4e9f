import type { ScriptRequest, ScriptResponse } from "./scriptViews";

// The records of one script run as the send pipeline sees them: what a runner is given and what
// it answers. The runner itself (the sandbox and its worker) lives with the scripts and is
// passed in; these types are the contract between the two.

export type ScriptPhase = "pre" | "post";

export interface ScriptVariables {
  environment: Record<string, string>;
  collection: Record<string, string>;
  globals: Record<string, string>;
  local: Record<string, string>;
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
  /** Present only on a failed test. */
  error?: string;
}

export interface ScriptConsoleEntry {
  level: "log" | "info" | "warn" | "error";
  args: string[];
  /** Milliseconds since the epoch. */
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
  /** Present only when the run failed. */
  error?: ScriptError;
}

/** What `vl.sendRequest` asks the caller to send. */
export interface SandboxSendRequest {
  url: string;
  method: string;
  headers: { key: string; value: string }[];
  body?: { mode: "raw"; raw: string } | { mode: "urlencoded"; urlencoded: { key: string; value: string }[] };
}

export type SandboxSendResult = { ok: true; response: ScriptResponse } | { ok: false; error: string };

export interface ScriptHost {
  sendRequest(request: SandboxSendRequest): Promise<SandboxSendResult>;
  /** Called once the engine is ready and the run's own clock starts: its deadline counts from here. */
  started?(): void;
}

export interface ScriptRunner {
  /** Problems of the script are reported in the output; it rejects only when the engine breaks. */
  run(input: ScriptInput, host: ScriptHost): Promise<ScriptOutput>;
  /** Loads the engine ahead of a first run, where the runner can; a failure shows at that run. */
  warm?(): void;
}
