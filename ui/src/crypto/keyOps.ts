import type {
  KdfParams,
  PassphraseRewrap,
  UserKeyMaterial,
  WrappedKey,
} from "../shared/records/keyMaterial";
import { newNonce, open, seal } from "./aead";
import { fromBase64, jsonBytes, parseJsonBytes, toBase64, wipe } from "./bytes";
import { InvalidRecoveryKeyError, WrongPassphraseError } from "./errors";
import { EXPORT_AAD, userKeyAad } from "./labels";
import { sodium } from "./sodium";
import {
  constantTimeEqual,
  deriveRecoveryKeys,
  derivePassphraseKey,
  isValidRecoveryWords,
  matchesPublicKey,
  newKdfParams,
  recoverySeed,
  unwrapKey,
  wrapForRecovery,
  wrapKey,
} from "./userKeys";

export const EXPORT_FORMAT = "velloran";

export interface GeneratedUserKeys {
  publicKey: string;
  privateKey: Uint8Array;
  kdf: KdfParams;
  privateKeyByPassphrase: WrappedKey;
  privateKeyByRecovery: WrappedKey;
  recoveryKeyCheck: string;
  recoveryWords: string[];
}

/** The passphrase-encrypted form of an export file. */
export interface EncryptedExport {
  format: typeof EXPORT_FORMAT;
  version: 1;
  encrypted: true;
  kdf: KdfParams;
  nonce: string;
  data: string;
}

/** Derives the passphrase key, hands it to `work`, and wipes it whatever happens. */
function withPassphraseKey<T>(passphrase: string, kdf: KdfParams, work: (key: Uint8Array) => T): T {
  const key = derivePassphraseKey(passphrase, kdf);
  try {
    return work(key);
  } finally {
    wipe(key);
  }
}

/** The unwrapped key when it belongs to the public key; otherwise it is wiped and `fail` thrown. */
function keyOfPublicKey(privateKey: Uint8Array | null, publicKey: string, fail: () => Error): Uint8Array {
  if (privateKey && matchesPublicKey(privateKey, publicKey)) return privateKey;
  wipe(privateKey);
  throw fail();
}

function rewrapWithPassphrase(userId: string, privateKey: Uint8Array, passphrase: string): PassphraseRewrap {
  const kdf = newKdfParams();
  const privateKeyByPassphrase = withPassphraseKey(passphrase, kdf, (key) =>
    wrapKey(key, privateKey, userKeyAad(userId, "passphrase")),
  );
  return { kdf, privateKeyByPassphrase };
}

function generate(userId: string, passphrase: string): GeneratedUserKeys {
  const { publicKey, privateKey } = sodium().crypto_box_keypair();
  const { kdf, privateKeyByPassphrase } = rewrapWithPassphrase(userId, privateKey, passphrase);
  return {
    publicKey: toBase64(publicKey),
    privateKey,
    kdf,
    privateKeyByPassphrase,
    ...wrapForRecovery(userId, privateKey),
  };
}

function unwrapWithPassphrase(userId: string, material: UserKeyMaterial, passphrase: string): Uint8Array {
  const privateKey = withPassphraseKey(passphrase, material.kdf, (key) =>
    unwrapKey(key, material.privateKeyByPassphrase, userKeyAad(userId, "passphrase")),
  );
  return keyOfPublicKey(privateKey, material.publicKey, () => new WrongPassphraseError());
}

function unwrapWithRecovery(userId: string, material: UserKeyMaterial, words: string | readonly string[]): Uint8Array {
  sodium();
  if (!isValidRecoveryWords(words)) throw new InvalidRecoveryKeyError();
  const seed = recoverySeed(words);
  const { wrapKey: recoveryWrapKey, check } = deriveRecoveryKeys(seed);
  try {
    let expected: Uint8Array;
    try {
      expected = fromBase64(material.recoveryKeyCheck);
    } catch {
      throw new InvalidRecoveryKeyError();
    }
    if (!constantTimeEqual(check, expected)) throw new InvalidRecoveryKeyError();
    const privateKey = unwrapKey(recoveryWrapKey, material.privateKeyByRecovery, userKeyAad(userId, "recovery"));
    return keyOfPublicKey(privateKey, material.publicKey, () => new InvalidRecoveryKeyError());
  } finally {
    wipe(seed, recoveryWrapKey, check);
  }
}

function encryptExport(value: unknown, passphrase: string): EncryptedExport {
  const kdf = newKdfParams();
  const nonce = newNonce();
  const data = withPassphraseKey(passphrase, kdf, (key) => seal(key, EXPORT_AAD, jsonBytes(value), nonce));
  return { format: EXPORT_FORMAT, version: 1, encrypted: true, kdf, nonce: toBase64(nonce), data: toBase64(data) };
}

function decryptExport(record: EncryptedExport, passphrase: string): unknown {
  const plaintext = withPassphraseKey(passphrase, record.kdf, (key) => {
    try {
      return open(key, EXPORT_AAD, fromBase64(record.data), fromBase64(record.nonce));
    } catch (cause) {
      throw new WrongPassphraseError({ cause });
    }
  });
  return parseJsonBytes(plaintext);
}

/** The six key operations, by the names the worker protocol uses. */
export const keyOpTable = {
  generate,
  unwrapWithPassphrase,
  unwrapWithRecovery,
  rewrapWithPassphrase,
  encryptExport,
  decryptExport,
};

type KeyOpTable = typeof keyOpTable;
export type KeyOpName = keyof KeyOpTable;

/** The key operations, each answering a promise, in a worker or on the main thread. */
export type KeyOps = {
  [Op in KeyOpName]: (...args: Parameters<KeyOpTable[Op]>) => Promise<ReturnType<KeyOpTable[Op]>>;
};

export const KEY_OP_NAMES = Object.keys(keyOpTable) as KeyOpName[];

/** Builds a `KeyOps` whose every operation goes through `call`. */
export function keyOpsFrom(call: (op: KeyOpName, args: unknown[]) => Promise<unknown>): KeyOps {
  return Object.fromEntries(KEY_OP_NAMES.map((op) => [op, (...args: unknown[]) => call(op, args)])) as KeyOps;
}

/** The operations run on the main thread, for web views without workers. */
export const inThreadKeyOps: KeyOps = keyOpsFrom(async (op, args) =>
  (keyOpTable[op] as (...a: unknown[]) => unknown)(...args),
);
