// Sealing the local store's rows away from the page's thread. A batch of rows (an import's
// hundred, say) is sealed in a worker holding the user's local key, so the page keeps drawing
// and answering while they are sealed; where no worker runs, or one fails, the page seals them.
import type { LocalTable, RowCipher } from "./localStoreCipher";

/** Seals each value under its row's label, in order. */
export type RowSealer = (table: LocalTable, rows: readonly (readonly [rowKey: string, value: unknown])[]) => Promise<string[]>;

export type SealRequest = { key: Uint8Array } | { id: number; table: LocalTable; rows: readonly (readonly [string, unknown])[] };
export type SealResponse = { id: number; sealed: string[] } | { id: number; error: string };

/** What the sealer needs of a `Worker`. */
export interface SealWorkerLike {
  postMessage(message: SealRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<SealResponse>) => unknown) | null;
  onerror: ((event: ErrorEvent) => unknown) | null;
}

export const inThreadSealer =
  (cipher: RowCipher): RowSealer =>
  async (table, rows) =>
    rows.map(([rowKey, value]) => cipher.encrypt(table, rowKey, value));

/** A worker that is given no rows for this long stops (and its copy of the key goes with it). */
export const SEAL_WORKER_IDLE_MS = 30_000;

/**
 * Seals in a worker from `start`, given the key once it starts. A worker that fails, or that
 * cannot be started, is not used again: its rows and every later row are sealed by `cipher`.
 */
export function workerSealer(key: Uint8Array, cipher: RowCipher, start: () => SealWorkerLike): RowSealer {
  const inThread = inThreadSealer(cipher);
  let worker: SealWorkerLike | null = null;
  let broken = false;
  let nextId = 1;
  let idleTimer: ReturnType<typeof setTimeout> | null = null;
  const pending = new Map<number, { resolve(sealed: string[]): void; reject(error: Error): void }>();

  const stop = (failed: boolean) => {
    worker?.terminate();
    worker = null;
    broken ||= failed;
    const waiting = [...pending.values()];
    pending.clear();
    for (const entry of waiting) entry.reject(new Error("The sealing worker stopped"));
  };
  const restartIdleTimer = () => {
    if (idleTimer !== null) clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      idleTimer = null;
      if (pending.size === 0) stop(false);
    }, SEAL_WORKER_IDLE_MS);
  };
  const connect = (): SealWorkerLike => {
    if (worker) return worker;
    const started = start();
    started.onmessage = ({ data }) => {
      const entry = pending.get(data.id);
      if (!entry) return;
      pending.delete(data.id);
      if ("sealed" in data) entry.resolve(data.sealed);
      else entry.reject(new Error(data.error));
    };
    started.onerror = (event) => {
      event.preventDefault();
      stop(true);
    };
    started.postMessage({ key });
    worker = started;
    return started;
  };

  return async (table, rows) => {
    if (broken || rows.length === 0) return inThread(table, rows);
    try {
      const sealed = await new Promise<string[]>((resolve, reject) => {
        const target = connect();
        const id = nextId++;
        pending.set(id, { resolve, reject });
        restartIdleTimer();
        target.postMessage({ id, table, rows });
      });
      if (sealed.length === rows.length) return sealed;
      stop(true);
    } catch {
      stop(true);
    }
    return inThread(table, rows);
  };
}

/** Serves sealing on the worker's side of the channel: the first message carries the key. */
export function serveSealing(port: { postMessage(message: SealResponse): void; onmessage: ((event: MessageEvent<SealRequest>) => unknown) | null }, cipherFor: (key: Uint8Array) => Promise<RowCipher>): void {
  let cipher: Promise<RowCipher> | null = null;
  port.onmessage = ({ data }) => {
    if ("key" in data) {
      cipher = cipherFor(data.key);
      // A library that cannot load fails each request with its reason, not the worker.
      cipher.catch(() => undefined);
      return;
    }
    const { id, table, rows } = data;
    const ready = cipher ?? Promise.reject(new Error("No key was given"));
    void ready
      .then((c) => port.postMessage({ id, sealed: rows.map(([rowKey, value]) => c.encrypt(table, rowKey, value)) }))
      .catch((error: unknown) => port.postMessage({ id, error: error instanceof Error ? error.message : String(error) }));
  };
}
