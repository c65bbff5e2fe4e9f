import { base64ByteLength, INVALID_BASE64, isBase64 } from "../shared/records/base64";
import { sodium } from "./sodium";

export function toBase64(bytes: Uint8Array): string {
  const lib = sodium();
  return lib.to_base64(bytes, lib.base64_variants.ORIGINAL);
}

const BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
/** Each character's value; 64 marks a character outside the alphabet. */
const BASE64_VALUES = new Uint8Array(65536).fill(64);
for (let i = 0; i < 64; i++) BASE64_VALUES[BASE64_ALPHABET.charCodeAt(i)] = i;

/** The platform's own strict decoder into an existing array, where it has one. */
type SetFromBase64 = (text: string, options: { lastChunkHandling: "strict" }) => { read: number; written: number };
const nativeSetFromBase64 = (Uint8Array.prototype as { setFromBase64?: SetFromBase64 }).setFromBase64;

/**
 * Decodes canonical padded Base64: the standard alphabet, whole groups of four, at most two `=`
 * at the end and no stray bits in the last group; anything else is "Invalid base64". Decoded in
 * one pass here: every stored and received envelope goes through it, and the library's decoder
 * with a separate pattern test took most of the time of opening a workspace.
 */
export function fromBase64(text: unknown): Uint8Array {
  if (typeof text !== "string" || text.length % 4 !== 0) throw new Error(INVALID_BASE64);
  const bytes = new Uint8Array(base64ByteLength(text));
  decodeBase64Into(text, bytes, 0, bytes.length);
  return bytes;
}

/**
 * `fromBase64` into `target` from `offset`, for callers that keep one buffer (the cipher's
 * working memory); gives the number of bytes written. Text that would take more than `room`
 * bytes is refused before anything is written.
 */
export function decodeBase64Into(text: string, target: Uint8Array, offset: number, room: number): number {
  if (text.length % 4 !== 0) throw new Error(INVALID_BASE64);
  const length = base64ByteLength(text);
  if (length > room || offset + length > target.length) throw new Error(INVALID_BASE64);
  // The native decoder skips white space, which canonical Base64 never holds: the pattern refuses it.
  if (nativeSetFromBase64 !== undefined) {
    if (!isBase64(text)) throw new Error(INVALID_BASE64);
    try {
      nativeSetFromBase64.call(target.subarray(offset, offset + length), text, { lastChunkHandling: "strict" });
    } catch {
      throw new Error(INVALID_BASE64);
    }
    return length;
  }
  const padding = length === (text.length / 4) * 3 ? 0 : (text.length / 4) * 3 - length;
  const full = padding > 0 ? text.length - 4 : text.length;
  let seen = 0;
  let at = offset;
  for (let i = 0; i < full; i += 4) {
    const a = BASE64_VALUES[text.charCodeAt(i)]!;
    const b = BASE64_VALUES[text.charCodeAt(i + 1)]!;
    const c = BASE64_VALUES[text.charCodeAt(i + 2)]!;
    const d = BASE64_VALUES[text.charCodeAt(i + 3)]!;
    seen |= a | b | c | d;
    target[at] = (a << 2) | (b >> 4);
    target[at + 1] = (b << 4) | (c >> 2);
    target[at + 2] = (c << 6) | d;
    at += 3;
  }
  if (padding > 0) {
    const a = BASE64_VALUES[text.charCodeAt(full)]!;
    const b = BASE64_VALUES[text.charCodeAt(full + 1)]!;
    const c = padding === 1 ? BASE64_VALUES[text.charCodeAt(full + 2)]! : 0;
    // The bits after the last whole byte must be zero.
    const stray = padding === 2 ? b & 0x0f : c & 0x03;
    seen |= a | b | c | (stray === 0 ? 0 : 64);
    target[at] = (a << 2) | (b >> 4);
    if (padding === 1) target[at + 1] = (b << 4) | (c >> 2);
  }
  if (seen & 64) {
    target.fill(0, offset, offset + length);
    throw new Error(INVALID_BASE64);
  }
  return length;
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
