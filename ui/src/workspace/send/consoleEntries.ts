// The console lines of a send: one per request that went out, and what its scripts logged.
import type { HttpRequestSpec, HttpSendResult } from "../../shared/http";
import { consoleActions, type NewConsoleEntry } from "../console/consoleStore";
import { decodeResponseBodyStart } from "../../request/responseBody";
import type { ScriptOrigin, SendPipelineResult } from "../../request/sendPipeline";

/** Bodies in the console are cut to this many characters. */
export const CONSOLE_BODY_LIMIT = 65_536;

export function consoleRequestEntry(spec: HttpRequestSpec, result: HttpSendResult, source?: string): NewConsoleEntry {
  const entry: NewConsoleEntry = {
    kind: "request",
    ts: Date.now(),
    method: spec.method,
    url: spec.url,
    requestHeaders: spec.headers.map((h) => ({ ...h })),
    ...(spec.body.kind === "text" ? { requestBody: spec.body.text.slice(0, CONSOLE_BODY_LIMIT) } : {}),
    ...(source !== undefined ? { source } : {}),
  };
  if (!result.ok) return { ...entry, error: result.error.message };
  const { response } = result;
  const decoded = decodeResponseBodyStart(response.body, response.headers, CONSOLE_BODY_LIMIT);
  return {
    ...entry,
    status: response.status,
    durationMs: response.timings.totalMs,
    responseHeaders: response.headers.map((h) => ({ ...h })),
    responseBody: decoded.kind === "text" ? decoded.text : `<binary, ${decoded.size} bytes>`,
  };
}

const PHASE_LABELS = { pre: "Pre-request", post: "Post-response" } as const;
const scriptSource = (script: ScriptOrigin) => `${PHASE_LABELS[script.phase]} · ${script.name}`;

/** Adds a run's lines in one go: pre-request logs, its error, the requests, post-response logs, their error. */
export function pushRunConsole(run: SendPipelineResult): void {
  const logs = (phase: "pre" | "post"): NewConsoleEntry[] =>
    run.console
      .filter((entry) => entry.script.phase === phase)
      .map((entry) => ({ kind: "log", ts: entry.ts, level: entry.level, text: entry.args.join(" "), source: scriptSource(entry.script) }));
  const entries = logs("pre");
  const { outcome } = run;
  if (outcome.kind === "pre-error") {
    entries.push({ kind: "error", ts: Date.now(), text: outcome.message, source: scriptSource(outcome.script) });
  }
  if (outcome.kind === "sent") {
    if (outcome.firstAttempt) entries.push(consoleRequestEntry(outcome.firstAttempt.spec, outcome.firstAttempt.result));
    entries.push(consoleRequestEntry(outcome.spec, outcome.result));
  }
  entries.push(...logs("post"));
  if (run.postError) entries.push({ kind: "error", ts: Date.now(), text: run.postError.message, source: scriptSource(run.postError.script) });
  consoleActions.add(...entries);
}
