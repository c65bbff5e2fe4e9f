import { entropyToMnemonic, mnemonicToEntropy, validateMnemonic } from "@scure/bip39";
import { wordlist } from "@scure/bip39/wordlists/english.js";
import {
  KDF_ALG,
  KDF_MEM_LIMIT_MAX,
  KDF_MEM_LIMIT_MIN,
  KDF_OPS_LIMIT_MAX,
  KDF_OPS_LIMIT_MIN,
  KDF_OUT_OF_RANGE,
  KEY_SIZES,
  unsupportedKdf,
} from "../shared/records/keyLimits";
import type { KdfParams, WrappedKey } from "../shared/records/keyMaterial";
import { newNonce, open, seal } from "./aead";
import { fromBase64, randomBytes, toBase64, utf8, wipe } from "./bytes";
import { KeyMaterialError } from "./errors";
import { userKeyAad } from "./labels";
import { plainForms, sodium, sodiumIfLoaded } from "./sodium";

export const KEY_BYTES = 32;
export const RECOVERY_WORD_COUNT = 24;
/** Context of the Recovery Key's subkeys (libsodium takes exactly 8 characters). Never change it. */
export const RECOVERY_KDF_CONTEXT = "vlrrecov";
const RECOVERY_WRAP_SUBKEY = 1;
const RECOVERY_CHECK_SUBKEY = 2;

export function normalizePassphrase(passphrase: string): string {
  sodiumIfLoaded();
  return passphrase.normalize("NFKC");
}

export function newKdfParams(): KdfParams {
  return {
    alg: KDF_ALG,
    salt: toBase64(randomBytes(KEY_SIZES.salt)),
    opsLimit: KDF_OPS_LIMIT_MIN,
    memLimit: KDF_MEM_LIMIT_MIN,
  };
}

const within = (value: unknown, min: number, max: number): boolean =>
  Number.isInteger(value) && (value as number) >= min && (value as number) <= max;

/**
 * Argon2id over the NFKC passphrase. Parameters are checked before any work, so parameters from
 * outside can never make a derivation run with more than 10 passes or 1 GiB.
 */
export function derivePassphraseKey(passphrase: string, kdf: KdfParams): Uint8Array {
  const lib = sodium();
  const params: Partial<KdfParams> = kdf ?? {};
  if (params.alg !== KDF_ALG) throw new KeyMaterialError(unsupportedKdf(params.alg));
  if (
    !within(params.opsLimit, KDF_OPS_LIMIT_MIN, KDF_OPS_LIMIT_MAX) ||
    !within(params.memLimit, KDF_MEM_LIMIT_MIN, KDF_MEM_LIMIT_MAX)
  ) {
    throw new KeyMaterialError(KDF_OUT_OF_RANGE);
  }
  let salt: Uint8Array;
  try {
    salt = fromBase64(params.salt);
  } catch {
    throw new KeyMaterialError("Invalid KDF salt");
  }
  if (salt.length !== KEY_SIZES.salt) throw new KeyMaterialError("Invalid KDF salt");
  const password = utf8(normalizePassphrase(passphrase));
  try {
    return lib.crypto_pwhash(
      KEY_BYTES,
      password,
      salt,
      params.opsLimit as number,
      params.memLimit as number,
      lib.crypto_pwhash_ALG_ARGON2ID13,
    );
  } finally {
    wipe(password);
  }
}

export function wrapKey(wrappingKey: Uint8Array, secret: Uint8Array, label: string): WrappedKey {
  const nonce = newNonce();
  return { nonce: toBase64(nonce), ciphertext: toBase64(seal(wrappingKey, label, secret, nonce)) };
}

/** The unwrapped bytes, or null for anything that does not open (bad Base64 included). */
export function unwrapKey(wrappingKey: Uint8Array, wrapped: WrappedKey, label: string): Uint8Array | null {
  sodiumIfLoaded();
  try {
    return open(wrappingKey, label, fromBase64(wrapped.ciphertext), fromBase64(wrapped.nonce));
  } catch {
    return null;
  }
}

/** Compares every byte pair, with no early exit. */
export function constantTimeEqual(a: Uint8Array, b: Uint8Array): boolean {
  sodiumIfLoaded();
  if (a.length !== b.length) return false;
  let difference = 0;
  for (let i = 0; i < a.length; i++) difference |= (a[i] as number) ^ (b[i] as number);
  return difference === 0;
}

export function matchesPublicKey(privateKey: Uint8Array, publicKey: string): boolean {
  const lib = sodiumIfLoaded();
  if (!(privateKey instanceof Uint8Array) || privateKey.length !== KEY_BYTES) return false;
  let expected: Uint8Array;
  try {
    expected = fromBase64(publicKey);
  } catch {
    return false;
  }
  return constantTimeEqual(lib ? lib.crypto_scalarmult_base(privateKey) : plainForms().publicKeyOf(privateKey), expected);
}

export interface RecoveryKeys {
  wrapKey: Uint8Array;
  check: Uint8Array;
}

export function deriveRecoveryKeys(seed: Uint8Array): RecoveryKeys {
  const lib = sodium();
  return {
    wrapKey: lib.crypto_kdf_derive_from_key(KEY_BYTES, RECOVERY_WRAP_SUBKEY, RECOVERY_KDF_CONTEXT, seed),
    check: lib.crypto_kdf_derive_from_key(KEY_SIZES.recoveryKeyCheck, RECOVERY_CHECK_SUBKEY, RECOVERY_KDF_CONTEXT, seed),
  };
}

/** A line of the Recovery Key file: the word's number, a full stop and the word. */
const NUMBERED_WORD = /^\s*\d{1,2}\.\s+(\S+)\s*$/;
const WORD_NUMBER = /^\d{1,2}\.$/;

/**
 * The words of a Recovery Key as the user gives them: typed, pasted from the screen's numbered
 * list, or the whole Recovery Key file, whose numbered lines are the words (its title and note
 * are not).
 */
export function normalizeRecoveryWords(words: string | readonly string[]): string[] {
  sodiumIfLoaded();
  const text = typeof words === "string" ? words : words.join(" ");
  const numbered = text.split(/\r?\n/).flatMap((line) => NUMBERED_WORD.exec(line)?.[1] ?? []);
  return (numbered.length > 0 ? numbered.join(" ") : text)
    .trim()
    .toLowerCase()
    .split(/\s+/)
    .filter((word) => word.length > 0 && !WORD_NUMBER.test(word));
}

export function isValidRecoveryWords(words: string | readonly string[]): boolean {
  const normalized = normalizeRecoveryWords(words);
  if (normalized.length !== RECOVERY_WORD_COUNT) return false;
  try {
    return validateMnemonic(normalized.join(" "), wordlist);
  } catch {
    return false;
  }
}

/** The word list as a set, made on the first check rather than while the page's script loads. */
let words: Set<string> | null = null;

export function isRecoveryWord(word: string): boolean {
  sodiumIfLoaded();
  words ??= new Set(wordlist);
  return words.has(word.trim().toLowerCase());
}

/** The 32-byte seed of valid words; call only after `isValidRecoveryWords`. */
export function recoverySeed(words: string | readonly string[]): Uint8Array {
  return mnemonicToEntropy(normalizeRecoveryWords(words).join(" "), wordlist);
}

export interface RecoveryWrap {
  privateKeyByRecovery: WrappedKey;
  recoveryKeyCheck: string;
  recoveryWords: string[];
}

/** A new Recovery Key for the private key: its wrap, its check value and its 24 words. */
export function wrapForRecovery(userId: string, privateKey: Uint8Array): RecoveryWrap {
  sodium();
  const seed = randomBytes(KEY_BYTES);
  const { wrapKey: recoveryWrapKey, check } = deriveRecoveryKeys(seed);
  try {
    return {
      privateKeyByRecovery: wrapKey(recoveryWrapKey, privateKey, userKeyAad(userId, "recovery")),
      recoveryKeyCheck: toBase64(check),
      recoveryWords: entropyToMnemonic(seed, wordlist).split(" "),
    };
  } finally {
    wipe(seed, recoveryWrapKey, check);
  }
}

/** Six groups of four hexadecimal digits from the BLAKE2b hash of the public key. */
export function safetyCode(publicKey: string): string {
  const lib = sodiumIfLoaded();
  const key = fromBase64(publicKey);
  const digest = lib ? lib.crypto_generichash(32, key, null) : plainForms().genericHash(32, key);
  const hex = Array.from(digest.subarray(0, 12), (byte) => byte.toString(16).padStart(2, "0")).join("");
  return hex.match(/.{4}/g)!.join(" ");
}
