// The constructions a restart needs before libsodium's WebAssembly is ready, in plain JavaScript
// (audited libraries: @noble's ciphers and hashes, TweetNaCl's X25519, whose field arithmetic
// needs no BigInt and so costs a restart no slow first call): XChaCha20-Poly1305-IETF, X25519
// public keys and sealed boxes (X25519, XSalsa20-Poly1305, a BLAKE2b nonce). Each gives exactly libsodium's bytes
// (`knownAnswers.test.ts` checks them against the C library). The routines in `aead.ts`,
// `keyRing.ts` and `userKeys.ts` use these only while the library is not there.
import { xchacha20poly1305 } from "@noble/ciphers/chacha.js";
import { hsalsa, xsalsa20poly1305 } from "@noble/ciphers/salsa.js";
import { blake2b } from "@noble/hashes/blake2.js";
import nacl from "tweetnacl";

const KEY_BYTES = 32;
const MAC_BYTES = 16;
/** "expand 32-byte k", the constant of crypto_core_hsalsa20 with no constant given. */
const SIGMA = Uint32Array.of(0x61707865, 0x3320646e, 0x79622d32, 0x6b206574);

/** crypto_aead_xchacha20poly1305_ietf_encrypt: ciphertext followed by its tag. */
export function aeadSeal(key: Uint8Array, additionalData: Uint8Array, plaintext: Uint8Array, nonce: Uint8Array): Uint8Array {
  return xchacha20poly1305(key, nonce, additionalData).encrypt(plaintext);
}

/** crypto_aead_xchacha20poly1305_ietf_decrypt; throws when the ciphertext does not open. */
export function aeadOpen(key: Uint8Array, additionalData: Uint8Array, ciphertext: Uint8Array, nonce: Uint8Array): Uint8Array {
  return xchacha20poly1305(key, nonce, additionalData).decrypt(ciphertext);
}

/** crypto_scalarmult_base. */
export function publicKeyOf(secretKey: Uint8Array): Uint8Array {
  return nacl.scalarMult.base(secretKey);
}

/** crypto_box_beforenm: HSalsa20 of the X25519 shared secret; throws on a shared secret of zeros. */
function boxKey(publicKey: Uint8Array, secretKey: Uint8Array): Uint8Array {
  const shared = nacl.scalarMult(secretKey, publicKey);
  const key = new Uint8Array(KEY_BYTES);
  try {
    // As libsodium's crypto_scalarmult: a public key of small order gives zeros, and is refused.
    if (shared.every((byte) => byte === 0)) throw new Error("invalid public key");
    hsalsa(SIGMA, new Uint32Array(shared.buffer, shared.byteOffset, 8), new Uint32Array(4), new Uint32Array(key.buffer));
    return key;
  } finally {
    shared.fill(0);
  }
}

/** The nonce of a sealed box: BLAKE2b-192 of the ephemeral and the recipient's public keys. */
function sealNonce(ephemeralPublicKey: Uint8Array, publicKey: Uint8Array): Uint8Array {
  return blake2b.create({ dkLen: 24 }).update(ephemeralPublicKey).update(publicKey).digest();
}

/** crypto_box_seal: an ephemeral public key, then the message boxed from it to `publicKey`. */
export function sealedBoxSeal(message: Uint8Array, publicKey: Uint8Array): Uint8Array {
  if (publicKey.length !== KEY_BYTES) throw new Error("invalid publicKey length");
  const ephemeralSecret = globalThis.crypto.getRandomValues(new Uint8Array(KEY_BYTES));
  const ephemeralPublic = nacl.scalarMult.base(ephemeralSecret);
  const key = boxKey(publicKey, ephemeralSecret);
  try {
    const boxed = xsalsa20poly1305(key, sealNonce(ephemeralPublic, publicKey)).encrypt(message);
    const sealed = new Uint8Array(KEY_BYTES + boxed.length);
    sealed.set(ephemeralPublic);
    sealed.set(boxed, KEY_BYTES);
    return sealed;
  } finally {
    key.fill(0);
    ephemeralSecret.fill(0);
  }
}

/** crypto_box_seal_open; throws when the box does not open for this key pair. */
export function sealedBoxOpen(sealed: Uint8Array, publicKey: Uint8Array, secretKey: Uint8Array): Uint8Array {
  if (sealed.length < KEY_BYTES + MAC_BYTES) throw new Error("ciphertext is too short");
  if (publicKey.length !== KEY_BYTES || secretKey.length !== KEY_BYTES) throw new Error("invalid key length");
  const ephemeralPublic = sealed.subarray(0, KEY_BYTES);
  const key = boxKey(ephemeralPublic, secretKey);
  try {
    return xsalsa20poly1305(key, sealNonce(ephemeralPublic, publicKey)).decrypt(sealed.subarray(KEY_BYTES));
  } finally {
    key.fill(0);
  }
}

/** crypto_generichash with no key. */
export function genericHash(length: number, message: Uint8Array): Uint8Array {
  return blake2b(message, { dkLen: length });
}
