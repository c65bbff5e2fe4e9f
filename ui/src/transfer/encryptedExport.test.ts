import { MessageChannel, type MessagePort } from "node:worker_threads";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fromBase64, toBase64 } from "../crypto/bytes";
import { WrongPassphraseError } from "../crypto/errors";
import { inThreadKeyOps as ops } from "../crypto/keyOps";
import { createWorkerKeyOps, serveKeyOps, type KeyOpServerPort, type KeyWorkerLike } from "../crypto/keyWorkerProtocol";
import { loadCrypto } from "../crypto/sodium";
import { checkEncryptedExport, unlockEncryptedExport, type EncryptedExport } from "./encryptedExport";
import { buildNativeExport, importNativeExport, isEncryptedExport, type NativeExport } from "./nativeExport";

const PASSPHRASE = "correct horse battery";

const plain: NativeExport = buildNativeExport({
  scope: "collection",
  name: "Shop",
  appVersion: "0.11.4",
  items: [
    { id: "c", type: "collection", parentId: null, sortKey: "a0", payload: { name: "Shop", variables: [{ id: "v", key: "token", value: "sécret ✓", secret: true }] } },
    { id: "r", type: "request", parentId: "c", sortKey: "a0", payload: { name: "List", url: "https://shop.test/items" } },
  ],
});

/** Names, types and parents by position: what two imports of the same file share. */
const shape = (result: ReturnType<typeof importNativeExport>) => {
  const position = new Map(result.items.map((item, i) => [item.id, i]));
  return { ...result, items: result.items.map((item) => ({ ...item, id: position.get(item.id), parentId: item.parentId && position.get(item.parentId) })) };
};

let sealed: EncryptedExport;

beforeAll(async () => {
  await loadCrypto();
  sealed = await ops.encryptExport(plain, PASSPHRASE);
});

describe("checking an encrypted file", () => {
  it("recognises it and reads it as it was written", () => {
    expect(isEncryptedExport(sealed)).toBe(true);
    expect(checkEncryptedExport(JSON.parse(JSON.stringify(sealed)))).toEqual(sealed);
    expect(() => importNativeExport(sealed)).toThrow("This export is encrypted.");
  });

  it.each([
    ["more passes than allowed", { kdf: { opsLimit: 11 } }, "kdf.opsLimit: KDF parameters are outside the allowed range"],
    ["more memory than allowed", { kdf: { memLimit: 1_073_741_825 } }, "kdf.memLimit: KDF parameters are outside the allowed range"],
    ["another algorithm", { kdf: { alg: "argon2i13" } }, "kdf.alg: Unsupported KDF argon2i13"],
    ["a salt of 15 bytes", { kdf: { salt: "A".repeat(20) } }, "kdf.salt: Must be 16 bytes"],
    ["an empty data", { data: "" }, "data: Expected at least 1 character"],
    ["an empty nonce", { nonce: "" }, "nonce: Expected 1 to 64 characters"],
    ["a nonce of 65 characters", { nonce: "A".repeat(65) }, "nonce: Expected 1 to 64 characters"],
  ])("refuses %s with the rule it breaks, before deriving any key", async (_case, change, message) => {
    const changed = { ...sealed, ...change, kdf: { ...sealed.kdf, ...(change as { kdf?: object }).kdf } };
    const refusal = unlockEncryptedExport(changed, PASSPHRASE, {
      decryptExport: () => Promise.reject(new Error("derived a key for a file that breaks the rules")),
    });
    await expect(refusal).rejects.toThrow(expect.objectContaining({ name: "ImportError", message }));
  });
});

describe("unlocking", () => {
  it("with the right passphrase gives what the plain file gives", async () => {
    expect(shape(await unlockEncryptedExport(sealed, PASSPHRASE, ops))).toEqual(shape(importNativeExport(plain)));
  });

  /** The file with the Base64 field changed byte by byte through `alter`. */
  const alteredBytes = (field: "data" | "nonce", alter: (bytes: Uint8Array) => Uint8Array) => () => ({
    ...sealed,
    [field]: toBase64(alter(fromBase64(sealed[field]))),
  });
  const flipLast = (bytes: Uint8Array) => bytes.with(-1, bytes.at(-1)! ^ 1);

  it.each([
    ["a wrong passphrase", () => sealed, "correct horse battery!"],
    ["one bit of the ciphertext flipped", alteredBytes("data", (b) => b.with(0, b[0]! ^ 0x80)), PASSPHRASE],
    ["one bit of the tag (the last bytes) flipped", alteredBytes("data", flipLast), PASSPHRASE],
    ["the ciphertext cut short", alteredBytes("data", (b) => b.subarray(0, b.length - 1)), PASSPHRASE],
    ["one bit of the nonce flipped", alteredBytes("nonce", flipLast), PASSPHRASE],
    ["data that is not Base64", () => ({ ...sealed, data: `${sealed.data.slice(0, -4)}!!!!` }), PASSPHRASE],
    ["a nonce that is not Base64", () => ({ ...sealed, nonce: "not base64" }), PASSPHRASE],
  ])("fails with 'That passphrase is incorrect.' for %s", async (_case, file, passphrase) => {
    const failure = await unlockEncryptedExport(file(), passphrase, ops).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(WrongPassphraseError);
    expect((failure as Error).message).toBe("That passphrase is incorrect.");
  });

  it.each([
    ["a plain file of another version", { ...plain, version: 2 }, "Not a valid Velloran export (version 1)."],
    ["another encrypted file", "nested", "This export is encrypted."],
    // A JSON text that holds a plain file is a text, not the file.
    ["the text of a plain file", JSON.stringify(plain), "Not a valid Velloran export (version 1)."],
    ["a file with no items", { ...plain, items: [] }, "The export is empty."],
  ])("answers what it finds inside with the plain reader's message: %s", async (_case, inside, message) => {
    const file = await ops.encryptExport(inside === "nested" ? sealed : inside, PASSPHRASE);
    await expect(unlockEncryptedExport(file, PASSPHRASE, ops)).rejects.toThrow(expect.objectContaining({ name: "ImportError", message }));
  });
});

describe("through the key operations worker", () => {
  // The worker's side served on a real message channel: the files cross by structured clone.
  const ports: MessagePort[] = [];
  afterAll(() => ports.forEach((port) => port.close()));

  it("seals and opens a file off the calling thread", async () => {
    const { port1, port2 } = new MessageChannel();
    ports.push(port1, port2);
    serveKeyOps(port2 as unknown as KeyOpServerPort, Promise.resolve());
    const worker = Object.assign(port1, { terminate: () => port1.close(), onerror: null }) as unknown as KeyWorkerLike;
    const workerOps = createWorkerKeyOps(() => worker);

    const file = await workerOps.encryptExport(plain, PASSPHRASE);
    expect(Object.keys(file)).toEqual(["format", "version", "encrypted", "kdf", "nonce", "data"]);
    expect(file.kdf).toMatchObject({ alg: "argon2id13", opsLimit: 3, memLimit: 67_108_864 });
    expect(fromBase64(file.kdf.salt)).toHaveLength(16);
    expect(fromBase64(file.nonce)).toHaveLength(24);
    // Every file gets its own salt and nonce.
    expect([file.kdf.salt, file.nonce]).not.toContain(sealed.kdf.salt);
    expect(file.nonce).not.toBe(sealed.nonce);
    expect(shape(await unlockEncryptedExport(file, PASSPHRASE, workerOps))).toEqual(shape(importNativeExport(plain)));
    await expect(unlockEncryptedExport(file, "wrong", workerOps)).rejects.toBeInstanceOf(WrongPassphraseError);
  });
});
