import { decodeBase64Into, fromBase64, randomBytes, toBase64, utf8 } from "./bytes";
import { plainForms, sodiumIfLoaded, type Sodium } from "./sodium";

// XChaCha20-Poly1305 (IETF construction) with a label as additional data: the one cipher of
// envelopes, key wraps and encrypted exports.

export const NONCE_BYTES = 24;
export const KEY_BYTES = 32;
export const TAG_BYTES = 16;

export function seal(key: Uint8Array, label: string, plaintext: Uint8Array, nonce: Uint8Array): Uint8Array {
  const lib = sodiumIfLoaded();
  if (!lib) return plainForms().aeadSeal(key, utf8(label), plaintext, nonce);
  return lib.crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, utf8(label), null, nonce, key);
}

/** Throws when the ciphertext does not open under this key, nonce and label. */
export function open(key: Uint8Array, label: string, ciphertext: Uint8Array, nonce: Uint8Array): Uint8Array {
  const lib = sodiumIfLoaded();
  if (!lib) return plainForms().aeadOpen(key, utf8(label), ciphertext, nonce);
  return lib.crypto_aead_xchacha20poly1305_ietf_decrypt(null, ciphertext, utf8(label), nonce, key);
}

export function newNonce(): Uint8Array {
  return randomBytes(NONCE_BYTES);
}

/** The parts of the library's WebAssembly module that opening in place needs. */
interface SodiumModule {
  HEAPU8: Uint8Array;
  _malloc(size: number): number;
  _free(address: number): void;
  _crypto_aead_xchacha20poly1305_ietf_encrypt(
    ciphertext: number,
    ciphertextLengthOut: number,
    message: number,
    messageLength: number,
    messageLengthHigh: number,
    additionalData: number,
    additionalDataLength: number,
    additionalDataLengthHigh: number,
    secretNonce: number,
    nonce: number,
    key: number,
  ): number;
  _crypto_aead_xchacha20poly1305_ietf_decrypt(
    message: number,
    messageLengthOut: number,
    secretNonce: number,
    ciphertext: number,
    ciphertextLength: number,
    ciphertextLengthHigh: number,
    additionalData: number,
    additionalDataLength: number,
    additionalDataLengthHigh: number,
    nonce: number,
    key: number,
  ): number;
}

function moduleOf(lib: Sodium | null): SodiumModule | null {
  if (!lib) return null;
  const module = (lib as unknown as { libsodium?: Partial<SodiumModule> }).libsodium;
  return module &&
    typeof module._malloc === "function" &&
    typeof module._crypto_aead_xchacha20poly1305_ietf_decrypt === "function" &&
    typeof module._crypto_aead_xchacha20poly1305_ietf_encrypt === "function"
    ? (module as SodiumModule)
    : null;
}

/** One working area in the module's memory, reused by every call and grown when too small. */
const scratch = { module: null as SodiumModule | null, address: 0, size: 0 };

function scratchArea(module: SodiumModule, size: number): number {
  if (scratch.module !== module || scratch.size < size) {
    if (scratch.module === module && scratch.size > 0) scratch.module._free(scratch.address);
    const grown = Math.max(size, 64 * 1024, scratch.module === module ? scratch.size * 2 : 0);
    const address = module._malloc(grown);
    if (address === 0) throw new Error("Out of memory");
    Object.assign(scratch, { module, address, size: grown });
  }
  return scratch.address;
}

const labelEncoder = new TextEncoder();

const bytesOf = (value: unknown): Uint8Array => (value instanceof Uint8Array ? value : fromBase64(value));

/**
 * Opens ciphertext with its nonce, each given as Base64 text or as bytes, and hands the plaintext
 * to `read` as a view that is only valid during the call: the ciphertext is decoded (or copied)
 * straight into the library's memory, opened there and wiped afterwards, so a row costs no copies
 * in and out. Throws when the Base64 is not canonical or the ciphertext does not open; what
 * `read` throws passes through unchanged.
 */
export function openInPlace<T>(
  key: Uint8Array,
  label: string,
  nonce: unknown,
  data: unknown,
  read: (plaintext: Uint8Array) => T,
): T {
  const module = moduleOf(sodiumIfLoaded());
  const dataText = typeof data === "string";
  if (!module || (typeof nonce !== "string" && !(nonce instanceof Uint8Array)) || (!dataText && !(data instanceof Uint8Array))) {
    // Before the library has loaded (a restart), or for fields that are neither.
    const plaintext = open(key, label, bytesOf(data), bytesOf(nonce));
    try {
      return read(plaintext);
    } finally {
      plaintext.fill(0);
    }
  }
  if (key.length !== KEY_BYTES) throw new Error("invalid key length");
  // Layout: key, nonce, label (UTF-8 takes at most three bytes a character), ciphertext, plaintext.
  const dataBytes = dataText ? Math.ceil(data.length / 4) * 3 : data.length;
  const labelBytes = label.length * 3;
  const base = scratchArea(module, KEY_BYTES + NONCE_BYTES + labelBytes + 2 * dataBytes + 8);
  // Read after any allocation: a growing memory replaces the view.
  const heap = module.HEAPU8;
  const keyAt = base;
  const nonceAt = keyAt + KEY_BYTES;
  const labelAt = nonceAt + NONCE_BYTES;
  heap.set(key, keyAt);
  try {
    if (typeof nonce === "string" ? decodeBase64Into(nonce, heap, nonceAt, NONCE_BYTES) !== NONCE_BYTES : nonce.length !== NONCE_BYTES)
      throw new Error("invalid public_nonce length");
    if (typeof nonce !== "string") heap.set(nonce, nonceAt);
    const labelLength = labelEncoder.encodeInto(label, heap.subarray(labelAt, labelAt + labelBytes)).written;
    const cipherAt = labelAt + labelLength;
    let cipherLength = dataBytes;
    if (dataText) cipherLength = decodeBase64Into(data, heap, cipherAt, dataBytes);
    else heap.set(data, cipherAt);
    if (cipherLength < TAG_BYTES) throw new Error("ciphertext is too short");
    const plainAt = cipherAt + cipherLength;
    const plainLength = cipherLength - TAG_BYTES;
    const failed = module._crypto_aead_xchacha20poly1305_ietf_decrypt(
      plainAt,
      0,
      0,
      cipherAt,
      cipherLength,
      0,
      labelAt,
      labelLength,
      0,
      nonceAt,
      keyAt,
    );
    if (failed !== 0) throw new Error("ciphertext cannot be decrypted using that key");
    try {
      return read(heap.subarray(plainAt, plainAt + plainLength));
    } finally {
      heap.fill(0, plainAt, plainAt + plainLength);
    }
  } finally {
    heap.fill(0, keyAt, keyAt + KEY_BYTES);
  }
}

/**
 * Seals the UTF-8 of `text` under a new nonce (or the one given) and gives nonce and ciphertext
 * as Base64: the mirror of `openBase64`. The text is encoded straight into the library's memory
 * and sealed there, so a payload costs no copies in and out; key and plaintext are wiped after.
 */
export function sealTextBase64(key: Uint8Array, label: string, text: string, nonce?: Uint8Array): { nonce: string; data: string } {
  const module = moduleOf(sodiumIfLoaded());
  if (!module) {
    const fresh = nonce ?? newNonce();
    const plaintext = utf8(text);
    try {
      return { nonce: toBase64(fresh), data: toBase64(seal(key, label, plaintext, fresh)) };
    } finally {
      plaintext.fill(0);
    }
  }
  if (key.length !== KEY_BYTES) throw new Error("invalid key length");
  if (nonce && nonce.length !== NONCE_BYTES) throw new Error("invalid public_nonce length");
  // Layout: key, nonce, label, plaintext, ciphertext (UTF-8 takes at most three bytes a character).
  const labelBytes = label.length * 3;
  const textBytes = text.length * 3;
  const base = scratchArea(module, KEY_BYTES + NONCE_BYTES + labelBytes + 2 * textBytes + TAG_BYTES + 8);
  const heap = module.HEAPU8;
  const keyAt = base;
  const nonceAt = keyAt + KEY_BYTES;
  const labelAt = nonceAt + NONCE_BYTES;
  heap.set(key, keyAt);
  const labelLength = labelEncoder.encodeInto(label, heap.subarray(labelAt, labelAt + labelBytes)).written;
  const plainAt = labelAt + labelLength;
  const plainLength = labelEncoder.encodeInto(text, heap.subarray(plainAt, plainAt + textBytes)).written;
  const cipherAt = plainAt + plainLength;
  try {
    const nonceView = heap.subarray(nonceAt, nonceAt + NONCE_BYTES);
    if (nonce) nonceView.set(nonce);
    // The module's memory is a plain (not shared) buffer.
    else globalThis.crypto.getRandomValues(nonceView as Uint8Array<ArrayBuffer>);
    const failed = module._crypto_aead_xchacha20poly1305_ietf_encrypt(cipherAt, 0, plainAt, plainLength, 0, labelAt, labelLength, 0, 0, nonceAt, keyAt);
    if (failed !== 0) throw new Error("internal error");
    return { nonce: toBase64(nonceView), data: toBase64(heap.subarray(cipherAt, cipherAt + plainLength + TAG_BYTES)) };
  } finally {
    heap.fill(0, keyAt, cipherAt);
  }
}
