// Messages between the main thread and the script worker (structured messages, not text).
import type { SandboxSendRequest, SandboxSendResult, ScriptInput, ScriptOutput } from "./types";

export interface RunMessage {
  type: "run";
  runId: number;
  input: ScriptInput;
}

export interface SendMessage {
  type: "send";
  runId: number;
  sendId: number;
  request: SandboxSendRequest;
}

export interface SendResultMessage {
  type: "sendResult";
  sendId: number;
  response: SandboxSendResult;
}

/** The run's clock has started in the worker: the engine is ready. */
export interface StartedMessage {
  type: "started";
  runId: number;
}

export interface DoneMessage {
  type: "done";
  runId: number;
  output: ScriptOutput;
}

export interface FailedMessage {
  type: "failed";
  runId: number;
  message: string;
}

/** Load the engine now, before a first run needs it. */
export interface WarmMessage {
  type: "warm";
}

export type ToWorkerMessage = RunMessage | SendResultMessage | WarmMessage;
export type FromWorkerMessage = SendMessage | StartedMessage | DoneMessage | FailedMessage;

/** What the main thread needs of a worker; a browser Worker has it, and so do test fakes. */
export interface ScriptWorker {
  postMessage(message: ToWorkerMessage): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<FromWorkerMessage>) => void) | null;
  /** A worker whose script cannot be loaded or started says so here, and never answers. */
  onerror: ((event: Event) => void) | null;
}

export type ScriptWorkerFactory = () => ScriptWorker;

/** The text form of a failure that is not an error object. */
export function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
