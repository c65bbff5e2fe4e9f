// Sealing away from the page's thread. A batch of the local store's rows (an import's hundred,
// say) is sealed in a worker holding the user's local key, and so are payloads for the service
// under the workspace key given with them, so the page keeps drawing and answering while they
// are sealed; where no worker runs, or one fails, the page seals them.
import { encryptEnvelope } from "../crypto/envelope";
import type { EnvelopeV1 } from "../shared/records/envelope";
import type { LocalTable, RowCipher } from "./localStoreCipher";

type Labelled = readonly (readonly [label: string, value: unknown])[];

/** Seals each value under its row's label, in order. */
export type RowSealer = (table: LocalTable, rows: Labelled) => Promise<string[]>;

/** Seals each value for the service under the workspace key and its label, in order. */
export type EnvelopeSealer = (key: Uint8Array, keyVersion: number, values: Labelled) => Promise<EnvelopeV1[]>;

export type SealRequest =
  | { key: Uint8Array }
  | { id: number; table: LocalTable; rows: Labelled }
  | { id: number; envelopeKey: Uint8Array; keyVersion: number; texts: readonly (readonly [label: string, json: string])[] };
export type SealResponse = { id: number; sealed: (string | EnvelopeV1)[] } | { id: number; error: string };

/** Sealing in the page, for the service's envelopes. */
export const inThreadEnvelopeSealer: EnvelopeSealer = async (key, keyVersion, values) =>
  values.map(([label, value]) => encryptEnvelope(key, keyVersion, label, value));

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

/** Seals in a worker from `start`; see `workerSealers`. */
export function workerSealer(key: Uint8Array, cipher: RowCipher, start: () => SealWorkerLike): RowSealer {
  return workerSealers(key, cipher, start).rows;
}

/**
 * Seals rows and envelopes in one worker from `start`, given the local key once it starts. A
 * worker that fails, or that cannot be started, is not used again: its values and every later
 * one are sealed in the page (rows by `cipher`).
 */
export function workerSealers(key: Uint8Array, cipher: RowCipher, start: () => SealWorkerLike): { rows: RowSealer; envelopes: EnvelopeSealer } {
  const inThread = inThreadSealer(cipher);
  let worker: SealWorkerLike | null = null;
  let broken = false;
  let nextId = 1;
  let idleTimer: ReturnType<typeof setTimeout> | null = null;
  const pending = new Map<number, { resolve(sealed: readonly unknown[]): void; reject(error: Error): void }>();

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

  /** The worker's answer to the request, or null when the page is to seal these values itself. */
  const inWorker = async (request: (id: number) => SealRequest, count: number): Promise<readonly unknown[] | null> => {
    if (broken || count === 0) return null;
    try {
      const sealed = await new Promise<readonly unknown[]>((resolve, reject) => {
        const target = connect();
        const id = nextId++;
        pending.set(id, { resolve, reject });
        restartIdleTimer();
        target.postMessage(request(id));
      });
      if (sealed.length === count) return sealed;
      stop(true);
    } catch {
      stop(true);
    }
    return null;
  };

  return {
    rows: async (table, rows) => ((await inWorker((id) => ({ id, table, rows }), rows.length)) as string[] | null) ?? inThread(table, rows),
    // Payloads go as their JSON text: copying text to the worker costs the page far less than
    // copying the objects.
    envelopes: async (envelopeKey, keyVersion, values) =>
      ((await inWorker(
        (id) => ({ id, envelopeKey, keyVersion, texts: values.map(([label, value]) => [label, JSON.stringify(value)] as const) }),
        values.length,
      )) as EnvelopeV1[] | null) ?? inThreadEnvelopeSealer(envelopeKey, keyVersion, values),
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
    const { id } = data;
    const ready = cipher ?? Promise.reject(new Error("No key was given"));
    void ready
      .then((c) => {
        const sealed =
          "table" in data
            ? data.rows.map(([rowKey, value]) => c.encrypt(data.table, rowKey, value))
            : data.texts.map(([label, json]) => encryptEnvelope(data.envelopeKey, data.keyVersion, label, JSON.parse(json)));
        port.postMessage({ id, sealed });
      })
      .catch((error: unknown) => port.postMessage({ id, error: error instanceof Error ? error.message : String(error) }));
  };
}
