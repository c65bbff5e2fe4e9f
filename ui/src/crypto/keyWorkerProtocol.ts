import { InvalidRecoveryKeyError, WrongPassphraseError } from "./errors";
import { keyOpsFrom, keyOpTable, type KeyOpName, type KeyOps } from "./keyOps";
import { sodium } from "./sodium";

export interface KeyOpRequest {
  id: number;
  op: string;
  args: unknown[];
}

export type KeyOpResponse =
  | { id: number; ok: true; result: unknown }
  | { id: number; ok: false; name: string; message: string };

/** The worker's side of the channel (the worker global scope, or a port in tests). */
export interface KeyOpServerPort {
  postMessage(message: KeyOpResponse): void;
  onmessage: ((event: MessageEvent) => unknown) | null;
}

/** The interface's side: a `Worker`, or anything that behaves like one. */
export interface KeyWorkerLike {
  postMessage(message: KeyOpRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => unknown) | null;
  onerror: ((event: ErrorEvent) => unknown) | null;
  onmessageerror: ((event: MessageEvent) => unknown) | null;
}

type Operation = (...args: unknown[]) => unknown;

/** Zeroes the worker's own copies of byte arrays once they have been posted (cloned). */
function wipeCopies(value: unknown): void {
  const values = value instanceof Uint8Array ? [value] : value && typeof value === "object" ? Object.values(value) : [];
  for (const item of values) if (item instanceof Uint8Array) sodium().memzero(item);
}

/**
 * Serves key operations on a port: requests wait until `ready` settles, then run one at a time
 * in arrival order. Every request is answered, failures included (a library that never became
 * ready fails each request with its reason).
 */
export function serveKeyOps(
  port: KeyOpServerPort,
  ready: Promise<unknown>,
  table: Record<string, Operation> = keyOpTable as unknown as Record<string, Operation>,
): void {
  const readiness: Promise<PromiseSettledResult<unknown>> = ready.then(
    (value) => ({ status: "fulfilled", value }),
    (reason: unknown) => ({ status: "rejected", reason }),
  );
  let queue = Promise.resolve();
  const answer = (request: Partial<KeyOpRequest>, library: PromiseSettledResult<unknown>): void => {
    const id = request.id as number;
    try {
      if (library.status === "rejected") throw library.reason;
      const op = request.op;
      if (typeof op !== "string" || !Object.hasOwn(table, op)) throw new Error(`Unknown key operation ${String(op)}`);
      const args = Array.isArray(request.args) ? request.args : [];
      const result = (table[op] as Operation)(...args);
      port.postMessage({ id, ok: true, result });
      wipeCopies(args);
      wipeCopies(result);
    } catch (error) {
      const failure = error instanceof Error ? error : null;
      port.postMessage({ id, ok: false, name: failure?.name ?? "Error", message: failure?.message ?? String(error) });
    }
  };
  port.onmessage = (event) => {
    const request = (event.data ?? {}) as Partial<KeyOpRequest>;
    queue = queue
      .then(async () => answer(request, await readiness))
      .catch(() => undefined);
  };
}

function rebuildError(name: string, message: string): Error {
  if (name === "WrongPassphraseError") return new WrongPassphraseError();
  if (name === "InvalidRecoveryKeyError") return new InvalidRecoveryKeyError();
  const error = new Error(message);
  error.name = name;
  return error;
}

export const WORKER_STOPPED = "The key operations worker stopped unexpectedly.";

interface Pending {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

/**
 * Key operations over a worker made by `start`. Answers are matched by id. When the worker dies
 * (or an answer cannot be read), every pending request is rejected and the next call starts a
 * new worker, so no caller waits for ever.
 */
export function createWorkerKeyOps(start: () => KeyWorkerLike): KeyOps {
  let worker: KeyWorkerLike | null = null;
  let nextId = 1;
  const pending = new Map<number, Pending>();

  const stop = (stopped: KeyWorkerLike, detail: string): void => {
    if (worker !== stopped) return;
    worker = null;
    stopped.terminate();
    const error = new Error(detail ? `${WORKER_STOPPED} ${detail}` : WORKER_STOPPED);
    const waiting = [...pending.values()];
    pending.clear();
    for (const entry of waiting) entry.reject(error);
  };

  const connect = (): KeyWorkerLike => {
    if (worker) return worker;
    const started = start();
    started.onmessage = (event) => {
      const response = event.data as Partial<{ id: number; ok: boolean; result: unknown; name: string; message: string }> | null;
      const entry = typeof response?.id === "number" ? pending.get(response.id) : undefined;
      if (!response || !entry) return;
      pending.delete(response.id as number);
      if (response.ok === true) entry.resolve(response.result);
      else entry.reject(rebuildError(String(response.name ?? "Error"), String(response.message ?? "")));
    };
    started.onerror = (event) => {
      event.preventDefault();
      stop(started, typeof event.message === "string" ? event.message : "");
    };
    started.onmessageerror = () => stop(started, "An answer could not be read.");
    worker = started;
    return started;
  };

  return keyOpsFrom(
    (op: KeyOpName, args: unknown[]) =>
      new Promise((resolve, reject) => {
        const id = nextId++;
        const target = connect();
        pending.set(id, { resolve, reject });
        target.postMessage({ id, op, args });
      }),
  );
}
