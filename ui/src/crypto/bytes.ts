import { base64ByteLength, INVALID_BASE64 } from "../shared/records/base64";
import { sodiumIfLoaded } from "./sodium";

const BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const BASE64_CODES = Uint8Array.from(BASE64_ALPHABET, (c) => c.charCodeAt(0));
const PAD = 0x3d;
const asciiDecoder = new TextDecoder("latin1");
/** The platform's own encoder, where it has one. */
const nativeToBase64 = (Uint8Array.prototype as { toBase64?: (this: Uint8Array) => string }).toBase64;

/**
 * Standard padded Base64. Encoded here (or by the platform) rather than by the library, whose
 * copies in and out of its memory cost more than sealing the bytes did. The characters are
 * written into a scratch array, zeroed once the text is made.
 */
export function toBase64(bytes: Uint8Array): string {
  // Refuses before the library is set up, as every routine here does.
  sodiumIfLoaded();
  if (nativeToBase64) return nativeToBase64.call(bytes);
  const length = bytes.length;
  const out = new Uint8Array(Math.ceil(length / 3) * 4);
  const whole = length - (length % 3);
  let o = 0;
  for (let i = 0; i < whole; i += 3) {
    const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    out[o] = BASE64_CODES[n >>> 18]!;
    out[o + 1] = BASE64_CODES[(n >>> 12) & 63]!;
    out[o + 2] = BASE64_CODES[(n >>> 6) & 63]!;
    out[o + 3] = BASE64_CODES[n & 63]!;
    o += 4;
  }
  if (whole < length) {
    const two = length - whole === 2;
    const n = (bytes[whole]! << 16) | (two ? bytes[whole + 1]! << 8 : 0);
    out[o] = BASE64_CODES[n >>> 18]!;
    out[o + 1] = BASE64_CODES[(n >>> 12) & 63]!;
    out[o + 2] = two ? BASE64_CODES[(n >>> 6) & 63]! : PAD;
    out[o + 3] = PAD;
  }
  const text = asciiDecoder.decode(out);
  out.fill(0);
  return text;
}

/** Marks a character outside the alphabet, in both tables below. */
const NOT_BASE64 = 0x1000;
/** Each ASCII character's value. */
const BASE64_VALUES = new Uint16Array(128).fill(NOT_BASE64);
for (let i = 0; i < 64; i++) BASE64_VALUES[BASE64_ALPHABET.charCodeAt(i)] = i;
let base64Pairs: Uint16Array | null = null;
/**
 * The 12 bits of each pair of ASCII characters, indexed by their two codes. Made on the first
 * decode that needs it: as the module's own step, its 4,096 writes took 10-15 ms of the page's
 * start in the web view.
 */
function pairsTable(): Uint16Array {
  if (base64Pairs) return base64Pairs;
  const pairs = new Uint16Array(128 * 128).fill(NOT_BASE64);
  for (let i = 0; i < 64; i++) {
    for (let j = 0; j < 64; j++) pairs[(BASE64_ALPHABET.charCodeAt(i) << 7) | BASE64_ALPHABET.charCodeAt(j)] = (i << 6) | j;
  }
  return (base64Pairs = pairs);
}
const encoder = new TextEncoder();
/** Characters copied out of the text at a time (a multiple of four). */
const DECODE_SLICE = 16384;
const decodeScratch = new Uint8Array(DECODE_SLICE);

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
  if (nativeSetFromBase64 !== undefined) {
    let done: { read: number; written: number };
    try {
      done = nativeSetFromBase64.call(target.subarray(offset, offset + length), text, { lastChunkHandling: "strict" });
    } catch {
      throw new Error(INVALID_BASE64);
    }
    // The native decoder skips white space, which canonical Base64 never holds: a text with any
    // writes fewer bytes than its length promises (or, once the target is full, is not read to
    // its end). Told so, no separate pattern test is needed, which took longer than the decoding.
    if (done.read !== text.length || done.written !== length) throw new Error(INVALID_BASE64);
    return length;
  }
  const padding = length === (text.length / 4) * 3 ? 0 : (text.length / 4) * 3 - length;
  const full = padding > 0 ? text.length - 4 : text.length;
  let seen = 0;
  let at = offset;
  // The text is copied out as bytes a slice at a time: reading bytes is about twice as fast as
  // reading characters, and two characters are looked up at once. A slice that copies to more
  // bytes than it has characters holds a character outside ASCII, so every byte is below 128.
  for (let from = 0; from < full && !(seen & NOT_BASE64); from += DECODE_SLICE) {
    const to = Math.min(full, from + DECODE_SLICE);
    const { read, written } = encoder.encodeInto(text.slice(from, to), decodeScratch);
    if (read !== to - from || written !== to - from) {
      seen = NOT_BASE64;
      break;
    }
    const s = decodeScratch;
    const pairs = pairsTable();
    for (let i = 0; i < written; i += 4) {
      const high = pairs[(s[i]! << 7) | s[i + 1]!]!;
      const low = pairs[(s[i + 2]! << 7) | s[i + 3]!]!;
      seen |= high | low;
      target[at] = high >> 4;
      target[at + 1] = ((high & 0x0f) << 4) | (low >> 8);
      target[at + 2] = low;
      at += 3;
    }
  }
  if (padding > 0) {
    const value = (i: number) => {
      const code = text.charCodeAt(full + i);
      return code < 128 ? BASE64_VALUES[code]! : NOT_BASE64;
    };
    const a = value(0);
    const b = value(1);
    const c = padding === 1 ? value(2) : 0;
    // The bits after the last whole byte must be zero.
    const stray = padding === 2 ? b & 0x0f : c & 0x03;
    seen |= a | b | c | (stray === 0 ? 0 : NOT_BASE64);
    target[at] = (a << 2) | (b >> 4);
    if (padding === 1) target[at + 1] = (b << 4) | (c >> 2);
  }
  if (seen & NOT_BASE64) {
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
  const lib = sodiumIfLoaded();
  for (const bytes of arrays) {
    if (!bytes) continue;
    if (lib) lib.memzero(bytes);
    else bytes.fill(0);
  }
}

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
