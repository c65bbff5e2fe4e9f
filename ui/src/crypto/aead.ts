import { utf8 } from "./bytes";
import { sodium } from "./sodium";

// XChaCha20-Poly1305 (IETF construction) with a label as additional data: the one cipher of
// envelopes, key wraps and encrypted exports.

export const NONCE_BYTES = 24;

export function seal(key: Uint8Array, label: string, plaintext: Uint8Array, nonce: Uint8Array): Uint8Array {
  return sodium().crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, utf8(label), null, nonce, key);
}

/** Throws when the ciphertext does not open under this key, nonce and label. */
export function open(key: Uint8Array, label: string, ciphertext: Uint8Array, nonce: Uint8Array): Uint8Array {
  return sodium().crypto_aead_xchacha20poly1305_ietf_decrypt(null, ciphertext, utf8(label), nonce, key);
}

export function newNonce(): Uint8Array {
  return sodium().randombytes_buf(NONCE_BYTES);
}
