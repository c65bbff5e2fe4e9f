import type { HttpRequestSpec, HttpSendResult } from "../shared/http";
import { HTTP_METHODS } from "../shared/records/enums";
import type { RequestPayload } from "../shared/records/requestPayload";
import { ROW_KEY_MAX, ROW_VALUE_MAX, type VariableRow } from "../shared/records/rows";
import type { VariableResolver } from "../shared/variables/resolver";
import { answerDigestChallenge, parseDigestChallenge } from "./digest";
import type { SpecBuildResult } from "./requestSpec";
import type {
  SandboxSendRequest,
  SandboxSendResult,
  ScriptConsoleEntry,
  ScriptPhase,
  ScriptRunner,
  TestResult,
  VariableOp,
} from "./scriptRun";
import { isHttpMethod, mergeScriptRequest, toScriptRequest, toScriptResponse, toSentScriptRequest } from "./scriptViews";
import type { ScriptRequest, ScriptResponse } from "./scriptViews";
import { createVariableResolver, rowsToValues, valuesToRows } from "./variableResolver";

// One press of Send with its scripts: pre-request scripts, build, send, one Digest answer,
// post-response scripts. The run owns its variable state; the caller writes `variableOps` back.

export interface ScriptRef {
  itemId: string;
  name: string;
  code: string;
}

/** Scripts in run order: collection, folders outermost first, then the request. */
export interface ScriptChain {
  pre: ScriptRef[];
  post: ScriptRef[];
}

export interface ScriptOrigin {
  phase: ScriptPhase;
  itemId: string;
  name: string;
}

export interface SendPipelineInput {
  request: RequestPayload;
  /** The request's id as scripts see it. */
  requestId: string;
  scripts: ScriptChain;
  variables: { environment: VariableRow[]; collection: VariableRow[]; globals: VariableRow[] };
  runner: ScriptRunner;
  sandboxSend: (request: SandboxSendRequest) => Promise<SandboxSendResult>;
  buildSpec: (payload: RequestPayload, resolver: VariableResolver) => SpecBuildResult | Promise<SpecBuildResult>;
  send: (spec: HttpRequestSpec) => Promise<HttpSendResult>;
}

export interface SentAttempt {
  spec: HttpRequestSpec;
  result: HttpSendResult;
}

export type SendOutcome =
  | { kind: "build-error"; message: string }
  | { kind: "pre-error"; message: string; script: ScriptOrigin }
  | { kind: "sent"; spec: HttpRequestSpec; result: HttpSendResult; firstAttempt?: SentAttempt };

export interface SendPipelineResult {
  outcome: SendOutcome;
  /** The payload after the pre-request scripts' changes. */
  request: RequestPayload;
  tests: (TestResult & { script: ScriptOrigin })[];
  console: (ScriptConsoleEntry & { script: ScriptOrigin })[];
  variableOps: { environment: VariableOp[]; collection: VariableOp[]; globals: VariableOp[] };
  postError?: { message: string; script: ScriptOrigin };
  /** The first change of a kept variable that was refused, for being longer than a variable may be. */
  variableError?: { message: string; script: ScriptOrigin };
}

const units = (n: number) => n.toLocaleString("en-US");

/**
 * Why a script's change cannot be kept in an environment, a collection or the globals: a row
 * whose name or value is longer than a variable may hold would make the record unreadable. Null
 * when it can be kept.
 */
export function variableChangeRefusal(op: VariableOp): string | null {
  if (op.op !== "set") return null;
  const shown = op.key.length > 40 ? `${op.key.slice(0, 40)}…` : op.key;
  if (op.key.length > ROW_KEY_MAX) return `Variable “${shown}” was not kept: a variable's name can hold at most ${units(ROW_KEY_MAX)} characters.`;
  if (op.value.length > ROW_VALUE_MAX) return `Variable “${shown}” was not kept: a variable's value can hold at most ${units(ROW_VALUE_MAX)} characters.`;
  return null;
}

const APPLY_ORDER = ["environment", "collection", "globals", "local"] as const;

export async function runSendPipeline(input: SendPipelineInput): Promise<SendPipelineResult> {
  const maps = {
    environment: new Map(Object.entries(rowsToValues(input.variables.environment))),
    collection: new Map(Object.entries(rowsToValues(input.variables.collection))),
    globals: new Map(Object.entries(rowsToValues(input.variables.globals))),
    local: new Map<string, string>(),
  };
  const result: SendPipelineResult = {
    outcome: { kind: "build-error", message: "" },
    request: input.request,
    tests: [],
    console: [],
    variableOps: { environment: [], collection: [], globals: [] },
  };
  const host = { sendRequest: input.sandboxSend };

  /** Runs one script and applies what it did; answers the output for the caller's own checks. */
  async function runScript(ref: ScriptRef, phase: ScriptPhase, request: ScriptRequest, response?: ScriptResponse) {
    const output = await input.runner.run(
      {
        phase,
        code: ref.code,
        context: {
          request,
          ...(response ? { response } : {}),
          variables: {
            environment: Object.fromEntries(maps.environment),
            collection: Object.fromEntries(maps.collection),
            globals: Object.fromEntries(maps.globals),
            local: Object.fromEntries(maps.local),
          },
        },
      },
      host,
    );
    const script: ScriptOrigin = { phase, itemId: ref.itemId, name: ref.name };
    // Changes made before an error count too. One that cannot be kept is a script error of its
    // own, and the others are kept.
    for (const scope of APPLY_ORDER) {
      for (const op of output.mutations[scope]) {
        const refused = scope === "local" ? null : variableChangeRefusal(op);
        if (refused !== null) {
          result.variableError ??= { message: refused, script };
          continue;
        }
        if (op.op === "set") maps[scope].set(op.key, op.value);
        else maps[scope].delete(op.key);
        if (scope !== "local") result.variableOps[scope].push(op);
      }
    }
    for (const test of output.tests) result.tests.push({ ...test, script });
    for (const entry of output.console) result.console.push({ ...entry, script });
    return { output, script };
  }

  let payload = input.request;
  for (const ref of input.scripts.pre) {
    if (ref.code.trim() === "") continue;
    const { output, script } = await runScript(ref, "pre", toScriptRequest(payload, input.requestId));
    const changed = output.mutations.request;
    if (changed) payload = mergeScriptRequest(payload, changed);
    let message = output.error?.message;
    if (message === undefined && changed && changed.method !== "" && !isHttpMethod(changed.method)) {
      message = `Method “${changed.method}” is not supported; use one of ${HTTP_METHODS.join(", ")}.`;
    }
    if (message !== undefined) {
      result.request = payload;
      result.outcome = { kind: "pre-error", message, script };
      return result;
    }
  }
  result.request = payload;

  const resolver = createVariableResolver({
    local: valuesToRows(Object.fromEntries(maps.local)),
    environment: valuesToRows(Object.fromEntries(maps.environment)),
    collection: valuesToRows(Object.fromEntries(maps.collection)),
    global: valuesToRows(Object.fromEntries(maps.globals)),
  });
  // A builder that answers at once lets the request leave in this same turn.
  const building = input.buildSpec(payload, resolver);
  const built = building instanceof Promise ? await building : building;
  if (!built.ok) {
    result.outcome = { kind: "build-error", message: built.message };
    return result;
  }

  let spec = built.spec;
  let sent = await input.send(spec);
  const retry = built.digest && digestRetry(spec, sent, built.digest);
  if (retry) {
    const firstAttempt = { spec, result: sent };
    spec = retry;
    sent = await input.send(spec);
    result.outcome = { kind: "sent", spec, result: sent, firstAttempt };
  } else {
    result.outcome = { kind: "sent", spec, result: sent };
  }
  if (!sent.ok) return result;

  // The body is decoded for the scripts only when there is one to run: a large body costs.
  let response: ReturnType<typeof toScriptResponse> | undefined;
  for (const ref of input.scripts.post) {
    if (ref.code.trim() === "") continue;
    response ??= toScriptResponse(sent.response);
    const { output, script } = await runScript(ref, "post", toSentScriptRequest(spec, payload, input.requestId), response);
    if (output.error && !result.postError) result.postError = { message: output.error.message, script };
  }
  return result;
}

/** The spec answering a 401 Digest challenge, or nothing when there is none to answer. */
function digestRetry(
  spec: HttpRequestSpec,
  sent: HttpSendResult,
  credentials: { username: string; password: string },
): HttpRequestSpec | undefined {
  if (!sent.ok || sent.response.status !== 401) return undefined;
  for (const header of sent.response.headers) {
    if (header.name.toLowerCase() !== "www-authenticate") continue;
    const challenge = parseDigestChallenge(header.value);
    if (!challenge) continue;
    const answer = answerDigestChallenge(challenge, credentials, spec.method, spec.url);
    return answer === undefined ? undefined : { ...spec, headers: [...spec.headers, { name: "Authorization", value: answer }] };
  }
  return undefined;
}
