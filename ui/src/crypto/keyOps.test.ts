import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { UserKeyMaterial } from "../shared/records/keyMaterial";
import { toBase64 } from "./bytes";
import { InvalidRecoveryKeyError, WrongPassphraseError } from "./errors";
import { inThreadKeyOps as ops, type GeneratedUserKeys } from "./keyOps";
import { loadCrypto, sodium } from "./sodium";
import { wrapForRecovery } from "./userKeys";

// Every key the operations derive or unwrap is recorded as it is made, so a test can see
// whether it was wiped once the operation is over.
const made = vi.hoisted(() => [] as { what: string; bytes: Uint8Array }[]);

vi.mock("./userKeys", async (importOriginal) => {
  const real = await importOriginal<typeof import("./userKeys")>();
  const record = <T extends Uint8Array | null>(what: string, bytes: T): T => {
    if (bytes) made.push({ what, bytes });
    return bytes;
  };
  return {
    ...real,
    derivePassphraseKey: (...args: Parameters<typeof real.derivePassphraseKey>) =>
      record("passphrase key", real.derivePassphraseKey(...args)),
    recoverySeed: (...args: Parameters<typeof real.recoverySeed>) => record("recovery seed", real.recoverySeed(...args)),
    deriveRecoveryKeys: (seed: Uint8Array) => {
      const keys = real.deriveRecoveryKeys(seed);
      record("recovery wrap key", keys.wrapKey);
      record("recovery check", keys.check);
      return keys;
    },
    unwrapKey: (...args: Parameters<typeof real.unwrapKey>) => record("unwrapped key", real.unwrapKey(...args)),
  };
});

const USER = "0190d8a4-7c1e-7a00-8000-0000000000b1";
let keys: GeneratedUserKeys;
let material: UserKeyMaterial;
/** The same key material under someone else's public key. */
let foreign: UserKeyMaterial;
/** Valid words of another Recovery Key. */
let otherWords: string[];

beforeAll(async () => {
  await loadCrypto();
  keys = await ops.generate(USER, "right");
  const { privateKey: _privateKey, recoveryWords: _words, ...setup } = keys;
  material = { ...setup, keyVersion: 1 };
  foreign = { ...material, publicKey: toBase64(sodium().crypto_box_keypair().publicKey) };
  otherWords = wrapForRecovery(USER, new Uint8Array(32)).recoveryWords;
});

beforeEach(() => {
  made.length = 0;
});

const state = ({ what, bytes }: { what: string; bytes: Uint8Array }) => [what, bytes.some((b) => b !== 0) ? "kept" : "wiped"];

describe("the key operations wipe what they derive", () => {
  const recovery = ["recovery seed", "recovery wrap key", "recovery check"];
  it.each<[string, () => Promise<unknown>, (new () => Error) | null, string[][]]>([
    ["generating keys", () => ops.generate(USER, "p"), null, [["passphrase key", "wiped"]]],
    ["rewrapping with a passphrase", () => ops.rewrapWithPassphrase(USER, keys.privateKey, "p"), null, [["passphrase key", "wiped"]]],
    [
      "unwrapping with the passphrase",
      () => ops.unwrapWithPassphrase(USER, material, "right"),
      null,
      [["passphrase key", "wiped"], ["unwrapped key", "kept"]],
    ],
    ["unwrapping with a wrong passphrase", () => ops.unwrapWithPassphrase(USER, material, "wrong"), WrongPassphraseError, [["passphrase key", "wiped"]]],
    [
      "unwrapping a key of another public key",
      () => ops.unwrapWithPassphrase(USER, foreign, "right"),
      WrongPassphraseError,
      [["passphrase key", "wiped"], ["unwrapped key", "wiped"]],
    ],
    [
      "unwrapping with the Recovery Key",
      () => ops.unwrapWithRecovery(USER, material, keys.recoveryWords),
      null,
      [...recovery.map((what) => [what, "wiped"]), ["unwrapped key", "kept"]],
    ],
    [
      "unwrapping with another Recovery Key",
      () => ops.unwrapWithRecovery(USER, material, otherWords),
      InvalidRecoveryKeyError,
      recovery.map((what) => [what, "wiped"]),
    ],
    [
      "unwrapping a key of another public key with the Recovery Key",
      () => ops.unwrapWithRecovery(USER, foreign, keys.recoveryWords),
      InvalidRecoveryKeyError,
      [...recovery.map((what) => [what, "wiped"]), ["unwrapped key", "wiped"]],
    ],
    ["encrypting an export", () => ops.encryptExport({ a: 1 }, "p"), null, [["passphrase key", "wiped"]]],
    [
      "decrypting an export",
      async () => ops.decryptExport(await ops.encryptExport({ a: 1 }, "p"), "p"),
      null,
      [["passphrase key", "wiped"], ["passphrase key", "wiped"]],
    ],
    [
      "decrypting an export with a wrong passphrase",
      async () => ops.decryptExport(await ops.encryptExport({ a: 1 }, "p"), "q"),
      WrongPassphraseError,
      [["passphrase key", "wiped"], ["passphrase key", "wiped"]],
    ],
  ])("%s", async (_label, operation, failure, expected) => {
    const outcome = await operation().then(
      (value) => ({ value }),
      (error: unknown) => ({ error }),
    );
    if (failure) expect(outcome).toEqual({ error: expect.any(failure) });
    else expect(outcome).not.toHaveProperty("error");
    expect(made.map(state)).toEqual(expected);
    // What an operation hands back is the caller's, whole.
    if ("value" in outcome && outcome.value instanceof Uint8Array) expect(outcome.value).toEqual(keys.privateKey);
  });
});
