import { INVALID_BASE64, isBase64 } from "../shared/records/base64";
import { sodium } from "./sodium";

export function toBase64(bytes: Uint8Array): string {
  const lib = sodium();
  return lib.to_base64(bytes, lib.base64_variants.ORIGINAL);
}

/**
 * Decodes canonical padded Base64. Both our own check and libsodium's decoder (which also refuses
 * stray bits in the last group) must accept the text; either refusal is "Invalid base64".
 */
export function fromBase64(text: unknown): Uint8Array {
  const lib = sodium();
  if (typeof text !== "string" || !isBase64(text)) throw new Error(INVALID_BASE64);
  try {
    return lib.from_base64(text, lib.base64_variants.ORIGINAL);
  } catch {
    throw new Error(INVALID_BASE64);
  }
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
