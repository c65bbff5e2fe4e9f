import { INVALID_BASE64 } from "../shared/records/base64";
import { sodium } from "./sodium";

export function toBase64(bytes: Uint8Array): string {
  const lib = sodium();
  return lib.to_base64(bytes, lib.base64_variants.ORIGINAL);
}

const BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
/** Each character's value; 64 marks a character outside the alphabet. */
const BASE64_VALUES = new Uint8Array(65536).fill(64);
for (let i = 0; i < 64; i++) BASE64_VALUES[BASE64_ALPHABET.charCodeAt(i)] = i;

/**
 * Decodes canonical padded Base64: the standard alphabet, whole groups of four, at most two `=`
 * at the end and no stray bits in the last group; anything else is "Invalid base64". Decoded in
 * one pass here: every stored and received envelope goes through it, and the library's decoder
 * with a separate pattern test took most of the time of opening a workspace.
 */
export function fromBase64(text: unknown): Uint8Array {
  if (typeof text !== "string" || text.length % 4 !== 0) throw new Error(INVALID_BASE64);
  const padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  const bytes = new Uint8Array((text.length / 4) * 3 - padding);
  const full = padding > 0 ? text.length - 4 : text.length;
  let seen = 0;
  let at = 0;
  for (let i = 0; i < full; i += 4) {
    const a = BASE64_VALUES[text.charCodeAt(i)]!;
    const b = BASE64_VALUES[text.charCodeAt(i + 1)]!;
    const c = BASE64_VALUES[text.charCodeAt(i + 2)]!;
    const d = BASE64_VALUES[text.charCodeAt(i + 3)]!;
    seen |= a | b | c | d;
    bytes[at] = (a << 2) | (b >> 4);
    bytes[at + 1] = (b << 4) | (c >> 2);
    bytes[at + 2] = (c << 6) | d;
    at += 3;
  }
  if (padding > 0) {
    const a = BASE64_VALUES[text.charCodeAt(full)]!;
    const b = BASE64_VALUES[text.charCodeAt(full + 1)]!;
    const c = padding === 1 ? BASE64_VALUES[text.charCodeAt(full + 2)]! : 0;
    // The bits after the last whole byte must be zero.
    const stray = padding === 2 ? b & 0x0f : c & 0x03;
    seen |= a | b | c | (stray === 0 ? 0 : 64);
    bytes[at] = (a << 2) | (b >> 4);
    if (padding === 1) bytes[at + 1] = (b << 4) | (c >> 2);
  }
  if (seen & 64) throw new Error(INVALID_BASE64);
  return bytes;
}

/**
 * Fresh random bytes from the platform's strong source (the one libsodium itself draws from).
 * Taken directly: libsodium's randombytes_buf costs about 0.14 ms a call here, which was most of
 * the time of sealing an envelope.
 */
export function randomBytes(length: number): Uint8Array {
  return globalThis.crypto.getRandomValues(new Uint8Array(length));
}

/** Fills each given array with zeros; absent values are skipped. */
export function wipe(...arrays: (Uint8Array | null | undefined)[]): void {
  const lib = sodium();
  for (const bytes of arrays) if (bytes) lib.memzero(bytes);
}

const encoder = new TextEncoder();
// Strict: invalid sequences throw, and a byte-order mark is kept (so it fails JSON parsing)
// rather than silently dropped.
const strictDecoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

export function utf8(text: string): Uint8Array {
  return encoder.encode(text);
}

/** Compact JSON text of a value as UTF-8. A value that has no JSON form is refused, not sealed. */
export function jsonBytes(value: unknown): Uint8Array {
  const text = JSON.stringify(value) as string | undefined;
  if (text === undefined) throw new TypeError("Only JSON values can be encrypted");
  return encoder.encode(text);
}

/** Strict UTF-8 decoding and JSON parsing; throws the decoder's or the parser's error. */
export function parseJsonBytes(bytes: Uint8Array): unknown {
  return JSON.parse(strictDecoder.decode(bytes));
}
