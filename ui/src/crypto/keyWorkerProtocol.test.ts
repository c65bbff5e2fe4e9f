import { MessageChannel, type MessagePort } from "node:worker_threads";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { InvalidRecoveryKeyError, WrongPassphraseError } from "./errors";
import { inThreadKeyOps, type GeneratedUserKeys } from "./keyOps";
import {
  WORKER_STOPPED,
  createWorkerKeyOps,
  serveKeyOps,
  type KeyOpResponse,
  type KeyOpServerPort,
  type KeyWorkerLike,
} from "./keyWorkerProtocol";
import { loadCrypto } from "./sodium";
import { startKeyOps } from "./startKeyOps";
import { matchesPublicKey } from "./userKeys";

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

/** A served channel; the interface's end behaves like a `Worker`. */
function channel(ready: Promise<unknown>, table?: Parameters<typeof serveKeyOps>[2]) {
  const { port1, port2 } = new MessageChannel();
  openPorts.push(port1, port2);
  serveKeyOps(port2 as unknown as KeyOpServerPort, ready, table);
  const worker = Object.assign(port1, { terminate: () => port1.close(), onerror: null });
  return worker as unknown as KeyWorkerLike & MessagePort;
}

/** Raw answers of a served port, for requests the client would never send. */
async function rawAnswers(ready: Promise<unknown>, requests: unknown[]): Promise<KeyOpResponse[]> {
  const port = channel(ready);
  const answers: KeyOpResponse[] = [];
  await new Promise<void>((done) => {
    port.on("message", (answer: KeyOpResponse) => {
      answers.push(answer);
      if (answers.length === requests.length) done();
    });
    for (const request of requests) port.postMessage(request);
  });
  return answers;
}

beforeAll(async () => {
  await loadCrypto();
});

afterEach(() => {
  for (const port of openPorts.splice(0)) port.close();
});

describe("the key operations worker", () => {
  it("handles requests that arrive before the library is ready, one at a time in arrival order", async () => {
    const ready = deferred();
    const ops = createWorkerKeyOps(() => channel(ready.promise));
    const settled: string[] = [];
    const track = <T>(name: string, promise: Promise<T>) =>
      promise.then(
        (value) => (settled.push(name), value),
        (error: unknown) => (settled.push(name), Promise.reject(error)),
      );
    // A slow Argon2id operation first, then one that fails at once.
    const slow = track("generate", ops.generate(USER, "pass"));
    const fast = track("unwrapWithRecovery", ops.unwrapWithRecovery(USER, {} as never, "too few words"));
    fast.catch(() => undefined);
    await new Promise((wait) => setTimeout(wait, 100));
    expect(settled).toEqual([]);
    ready.resolve();
    const keys: GeneratedUserKeys = await slow;
    await expect(fast).rejects.toBeInstanceOf(InvalidRecoveryKeyError);
    expect(settled).toEqual(["generate", "unwrapWithRecovery"]);
    // The private key arrived whole (the worker wipes only its own copy, after posting).
    expect(keys.privateKey).toBeInstanceOf(Uint8Array);
    expect(matchesPublicKey(keys.privateKey, keys.publicKey)).toBe(true);
  });

  it("rebuilds the error classes and keeps other names and messages", async () => {
    const ops = createWorkerKeyOps(() => channel(Promise.resolve()));
    const keys = await inThreadKeyOps.generate(USER, "right");
    const { privateKey: _p, recoveryWords: _w, ...setup } = keys;
    const material = { ...setup, keyVersion: 1 };

    const failure = (promise: Promise<unknown>) => promise.then(() => new Error("resolved"), (e: unknown) => e as Error);
    const wrong = await failure(ops.unwrapWithPassphrase(USER, material, "wrong"));
    expect(wrong).toBeInstanceOf(WrongPassphraseError);
    expect(wrong.message).toBe("That passphrase is incorrect.");

    const badKdf = { ...material, kdf: { ...material.kdf, opsLimit: 11 } };
    const kdfError = await failure(ops.unwrapWithPassphrase(USER, badKdf, "right"));
    expect([kdfError.name, kdfError.message]).toEqual(["KeyMaterialError", "KDF parameters are outside the allowed range"]);

    expect(await ops.unwrapWithPassphrase(USER, material, "right")).toEqual(keys.privateKey);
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

    const port = channel(Promise.resolve(), { generate: () => { throw "plain text"; } });
    const thrown = await new Promise((done) => {
      port.on("message", done);
      port.postMessage({ id: 7, op: "generate", args: [] });
    });
    expect(thrown).toEqual({ id: 7, ok: false, name: "Error", message: "plain text" });

    const failed = rawAnswers(Promise.reject(new Error("WebAssembly refused")), [{ id: 1, op: "generate", args: ["u", "p"] }]);
    expect(await failed).toEqual([{ id: 1, ok: false, name: "Error", message: "WebAssembly refused" }]);
  });
});

describe("the worker client", () => {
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
    expect(await second).toEqual({ b: 2 });
    await expect(first).rejects.toThrow(new InvalidRecoveryKeyError());
  });

  it("rejects every pending request when the worker dies, then starts a new one", async () => {
    const workers = [scriptedWorker(), scriptedWorker()];
    let starts = 0;
    const ops = createWorkerKeyOps(() => workers[starts++]!.worker);
    const pending = [ops.generate("u", "p"), ops.rewrapWithPassphrase("u", new Uint8Array(32), "p")];
    workers[0]!.die("out of memory");
    for (const request of pending) await expect(request).rejects.toThrow(`${WORKER_STOPPED} out of memory`);
    expect(workers[0]!.worker.terminated).toBe(true);

    const next = ops.encryptExport({}, "p");
    expect(starts).toBe(2);
    expect(workers[1]!.sent[0]).toMatchObject({ id: 3, op: "encryptExport" });
    workers[1]!.answer({ id: 3, ok: true, result: "sealed" });
    expect(await next).toBe("sealed");
  });

  it("rejects pending requests when an answer cannot be read", async () => {
    const scripted = scriptedWorker();
    const ops = createWorkerKeyOps(() => scripted.worker);
    const request = ops.generate("u", "p");
    scripted.worker.onmessageerror?.({} as MessageEvent);
    await expect(request).rejects.toThrow(WORKER_STOPPED);
  });

  it("rejects the call when the worker cannot be started", async () => {
    const ops = createWorkerKeyOps(() => {
      throw new Error("Worker refused by policy");
    });
    await expect(ops.generate("u", "p")).rejects.toThrow("Worker refused by policy");
  });

  it("falls back to the main thread where there are no workers", () => {
    expect(typeof Worker).toBe("undefined");
    expect(startKeyOps()).toBe(inThreadKeyOps);
  });
});
