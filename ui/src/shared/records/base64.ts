// Standard alphabet, `=` padding, whole groups of four. Anything else is not Base64 here, even
// when a lenient decoder would accept it (missing padding, URL-safe letters, white space).
// Alphabet, then at most two `=`, in a length that is a multiple of four: the same set as groups
// of four with an optional padded last group, but tested in one pass without backtracking
// (envelope data runs to millions of characters).
const BASE64_PATTERN = /^[A-Za-z0-9+/]*={0,2}$/;

export const INVALID_BASE64 = "Invalid base64";

export function isBase64(text: string): boolean {
  return text.length % 4 === 0 && BASE64_PATTERN.test(text);
}

/** Decoded length of canonical Base64 text, without decoding it. */
export function base64ByteLength(text: string): number {
  const padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  return (text.length / 4) * 3 - padding;
}

export const mustBeBytes = (n: number): string => `Must be ${n} bytes`;
