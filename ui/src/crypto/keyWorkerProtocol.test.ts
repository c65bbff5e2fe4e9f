import { MessageChannel, type MessagePort } from "node:worker_threads";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { InvalidRecoveryKeyError, WrongPassphraseError } from "./errors";
import { inThreadKeyOps, keyOpTable, type GeneratedUserKeys } from "./keyOps";
import {
  WORKER_STOPPED,
  createWorkerKeyOps,
  serveKeyOps,
  type KeyOpRequest,
  type KeyOpResponse,
  type KeyOpServerPort,
  type KeyWorkerLike,
} from "./keyWorkerProtocol";
import type { UserKeyMaterial } from "../shared/records/keyMaterial";
import { loadCrypto } from "./sodium";
import { startKeyOps } from "./startKeyOps";

// The worker's own file only hands its global scope to serveKeyOps. Here the two sides talk over
// a real message channel, so arguments and answers cross by structured clone as they do in the
// web view.

const USER = "0190d8a4-7c1e-7a00-8000-0000000000b1";
const openPorts: MessagePort[] = [];

function deferred() {
  let resolve!: () => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<void>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

/** The interface's end of a served channel: it behaves like a `Worker`. */
interface ServedChannel extends KeyWorkerLike {
  /** Settles once every request sent so far has been answered (the server answers in order). */
  drained(): Promise<void>;
}

function channel(ready: Promise<unknown>, table?: Parameters<typeof serveKeyOps>[2]): ServedChannel {
  const { port1, port2 } = new MessageChannel();
  openPorts.push(port1, port2);
  // A probe is a request with an id the client never uses, for an operation that answers at once.
  const probed = { ...(table ?? (keyOpTable as unknown as NonNullable<typeof table>)), probe: () => null };
  serveKeyOps(port2 as unknown as KeyOpServerPort, ready, probed);
  const probes = new Map<number, () => void>();
  let lastProbe = 0;
  const served: ServedChannel = {
    onmessage: null,
    onerror: null,
    onmessageerror: null,
    postMessage: (message) => port1.postMessage(message),
    terminate: () => port1.close(),
    drained: () =>
      new Promise<void>((done) => {
        const id = --lastProbe;
        probes.set(id, done);
        port1.postMessage({ id, op: "probe", args: [] });
      }),
  };
  port1.on("message", (data: KeyOpResponse) => {
    const probe = probes.get(data.id);
    if (!probe) return void served.onmessage?.({ data } as MessageEvent);
    probes.delete(data.id);
    probe();
  });
  return served;
}

/**
 * The request's outcome, which must be there once the worker has answered everything sent
 * before `settled`; fails at once, naming the request, when it is not.
 */
async function answered<T>(request: Promise<T>, settled: Promise<unknown>, what: string): Promise<T> {
  const waiting = Symbol("waiting");
  const after = settled.then(() => new Promise<typeof waiting>((next) => setImmediate(() => next(waiting))));
  const first = await Promise.race([request, after]);
  if (first === waiting) throw new Error(`The key operations worker did not answer ${what}`);
  return first;
}

/** Raw answers of a served port, for requests the client would never send. */
async function rawAnswers(
  ready: Promise<unknown>,
  requests: unknown[],
  table?: Parameters<typeof serveKeyOps>[2],
): Promise<KeyOpResponse[]> {
  const port = channel(ready, table);
  const answers: KeyOpResponse[] = [];
  port.onmessage = (event) => void answers.push(event.data as KeyOpResponse);
  for (const request of requests) port.postMessage(request as KeyOpRequest);
  await port.drained();
  return answers;
}

let keys: GeneratedUserKeys;
let material: UserKeyMaterial;

beforeAll(async () => {
  await loadCrypto();
  keys = await inThreadKeyOps.generate(USER, "right");
  const { privateKey: _privateKey, recoveryWords: _words, ...setup } = keys;
  material = { ...setup, keyVersion: 1 };
});

afterEach(() => {
  for (const port of openPorts.splice(0)) port.close();
});

describe("the key operations worker", () => {
  it("handles requests that arrive before the library is ready, one at a time in arrival order", async () => {
    const ready = deferred();
    let served: ServedChannel | undefined;
    const ops = createWorkerKeyOps(() => (served = channel(ready.promise)));
    const settled: string[] = [];
    const track = <T>(name: string, promise: Promise<T>) =>
      promise.then(
        (value) => (settled.push(name), value),
        (error: unknown) => (settled.push(name), Promise.reject(error)),
      );
    // A slow Argon2id operation first, then one that fails at once.
    const slow = track("unwrapWithPassphrase", ops.unwrapWithPassphrase(USER, material, "right"));
    const fast = track("unwrapWithRecovery", ops.unwrapWithRecovery(USER, {} as never, "too few words"));
    fast.catch(() => undefined);
    await new Promise((wait) => setTimeout(wait, 100));
    expect(settled).toEqual([]);
    ready.resolve();
    const drained = served!.drained();
    const privateKey = await answered(slow, drained, "a request sent before the library was ready");
    await expect(answered(fast, drained, "the second request")).rejects.toBeInstanceOf(InvalidRecoveryKeyError);
    expect(settled).toEqual(["unwrapWithPassphrase", "unwrapWithRecovery"]);
    // The private key arrived whole (the worker wipes only its own copy, after posting).
    expect(privateKey).toBeInstanceOf(Uint8Array);
    expect(privateKey).toEqual(keys.privateKey);
  });

  it("rebuilds the error classes and keeps other names and messages", async () => {
    let served: ServedChannel | undefined;
    const ops = createWorkerKeyOps(() => (served = channel(Promise.resolve())));

    const failure = (promise: Promise<unknown>, what: string) =>
      answered(promise, served!.drained(), what).then(
        () => new Error("resolved"),
        (e: unknown) => e as Error,
      );
    const wrong = await failure(ops.unwrapWithPassphrase(USER, material, "wrong"), "a wrong passphrase");
    expect(wrong).toBeInstanceOf(WrongPassphraseError);
    expect(wrong.message).toBe("That passphrase is incorrect.");

    const badKdf = { ...material, kdf: { ...material.kdf, opsLimit: 11 } };
    const kdfError = await failure(ops.unwrapWithPassphrase(USER, badKdf, "right"), "parameters out of range");
    expect([kdfError.name, kdfError.message]).toEqual(["KeyMaterialError", "KDF parameters are outside the allowed range"]);

    const recovery = await failure(ops.unwrapWithRecovery(USER, material, keys.recoveryWords.slice(1)), "too few words");
    expect(recovery).toBeInstanceOf(InvalidRecoveryKeyError);
  });

  it("answers an unknown operation, a thrown non-error and a library that never became ready", async () => {
    const answers = await rawAnswers(Promise.resolve(), [
      { id: 1, op: "constructor", args: [] },
      { id: 2, op: "wipeEverything", args: [] },
    ]);
    expect(answers).toEqual([
      { id: 1, ok: false, name: "Error", message: "Unknown key operation constructor" },
      { id: 2, ok: false, name: "Error", message: "Unknown key operation wipeEverything" },
    ]);

    const thrown = await rawAnswers(Promise.resolve(), [{ id: 7, op: "generate", args: [] }], {
      generate: () => {
        throw "plain text";
      },
    });
    expect(thrown).toEqual([{ id: 7, ok: false, name: "Error", message: "plain text" }]);

    const failed = rawAnswers(Promise.reject(new Error("WebAssembly refused")), [{ id: 1, op: "generate", args: ["u", "p"] }]);
    expect(await failed).toEqual([{ id: 1, ok: false, name: "Error", message: "WebAssembly refused" }]);
  });
});

describe("the worker client", () => {
  /** A scripted worker answers at once: its requests have settled when the test looks. */
  const now = <T>(request: Promise<T>, what: string) => answered(request, Promise.resolve(), what);

  /** A worker that records what it is sent and answers only when told. */
  function scriptedWorker() {
    const sent: { id: number; op: string }[] = [];
    const worker: KeyWorkerLike & { terminated: boolean } = {
      terminated: false,
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage: (message) => sent.push(message),
      terminate: () => void (worker.terminated = true),
    };
    const answer = (data: unknown) => worker.onmessage?.({ data } as MessageEvent);
    const die = (message: string) => worker.onerror?.({ message, preventDefault: () => undefined } as ErrorEvent);
    return { worker, sent, answer, die };
  }

  it("matches answers by id, counting ids from 1, and ignores unknown ids", async () => {
    const scripted = scriptedWorker();
    const ops = createWorkerKeyOps(() => scripted.worker);
    const first = ops.encryptExport({ a: 1 }, "p");
    const second = ops.decryptExport({} as never, "p");
    expect(scripted.sent.map(({ id, op }) => [id, op])).toEqual([
      [1, "encryptExport"],
      [2, "decryptExport"],
    ]);
    scripted.answer({ id: 9, ok: true, result: "stray" });
    scripted.answer({ id: 2, ok: true, result: { b: 2 } });
    scripted.answer({ id: 1, ok: false, name: "InvalidRecoveryKeyError", message: "ignored" });
    expect(await now(second, "the second request")).toEqual({ b: 2 });
    await expect(now(first, "the first request")).rejects.toThrow(new InvalidRecoveryKeyError());
  });

  it("rejects every pending request when the worker dies, then starts a new one", async () => {
    const workers = [scriptedWorker(), scriptedWorker()];
    let starts = 0;
    const ops = createWorkerKeyOps(() => workers[starts++]!.worker);
    const pending = [ops.generate("u", "p"), ops.rewrapWithPassphrase("u", new Uint8Array(32), "p")];
    workers[0]!.die("out of memory");
    for (const request of pending) {
      await expect(now(request, "a request to a worker that died")).rejects.toThrow(`${WORKER_STOPPED} out of memory`);
    }
    expect(workers[0]!.worker.terminated).toBe(true);

    const next = ops.encryptExport({}, "p");
    expect(starts).toBe(2);
    expect(workers[1]!.sent[0]).toMatchObject({ id: 3, op: "encryptExport" });
    workers[1]!.answer({ id: 3, ok: true, result: "sealed" });
    expect(await now(next, "the request to the new worker")).toBe("sealed");
  });

  it("rejects pending requests when an answer cannot be read", async () => {
    const scripted = scriptedWorker();
    const ops = createWorkerKeyOps(() => scripted.worker);
    const request = ops.generate("u", "p");
    scripted.worker.onmessageerror?.({} as MessageEvent);
    await expect(now(request, "a request whose answer could not be read")).rejects.toThrow(WORKER_STOPPED);
  });

  it("rejects the call when the worker cannot be started", async () => {
    const ops = createWorkerKeyOps(() => {
      throw new Error("Worker refused by policy");
    });
    await expect(now(ops.generate("u", "p"), "a request without a worker")).rejects.toThrow("Worker refused by policy");
  });

  it("falls back to the main thread where there are no workers", () => {
    expect(typeof Worker).toBe("undefined");
    expect(startKeyOps()).toBe(inThreadKeyOps);
  });
});
