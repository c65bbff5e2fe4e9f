import { bodyLength, bodyStart, type BodyBytes, type HttpHeader } from "../shared/http";

// Reading a response body: text or binary, decoding text in its charset by the Encoding
// Standard, the language for highlighting, and pretty-printing JSON and XML.

export type DecodedBody = { kind: "text"; text: string; charset: string } | { kind: "binary"; size: number };

export type BodyLanguage = "json" | "html" | "xml" | "javascript" | "text";

export function findHeaderValue(headers: readonly HttpHeader[], name: string): string | undefined {
  const wanted = name.toLowerCase();
  return headers.find((header) => header.name.toLowerCase() === wanted)?.value;
}

const TEXTUAL_PARTS = ["json", "xml", "javascript", "html", "application/x-www-form-urlencoded"];

export function isTextualContentType(contentType: string): boolean {
  const type = contentType.toLowerCase();
  return type.startsWith("text/") || TEXTUAL_PARTS.some((part) => type.includes(part));
}

export function charsetOf(contentType: string): string {
  const match = /charset=([^;]*)/i.exec(contentType);
  if (!match) return "utf-8";
  return (match[1] ?? "").trim().replace(/^"/, "").replace(/"$/, "").toLowerCase();
}

function decoderFor(charset: string): TextDecoder {
  try {
    return new TextDecoder(charset);
  } catch {
    return new TextDecoder("utf-8");
  }
}

/** The whole text of a body in parts (a character may span two parts). */
function decodeParts(decoder: TextDecoder, body: BodyBytes): string {
  if (body.length <= 1) return decoder.decode(body[0]);
  let text = "";
  body.forEach((part, i) => (text += decoder.decode(part, { stream: i < body.length - 1 })));
  return text;
}

/** Decodes with the Encoding Standard's decoder of that label, or UTF-8 for an unknown label. */
export function decodeText(body: BodyBytes, charset: string): string {
  return decodeParts(decoderFor(charset), body);
}

export function decodeResponseBody(body: BodyBytes, headers: readonly HttpHeader[]): DecodedBody {
  const size = bodyLength(body);
  const contentType = findHeaderValue(headers, "content-type") ?? "";
  if (contentType.trim() !== "") {
    if (!isTextualContentType(contentType)) return { kind: "binary", size };
    const decoder = decoderFor(charsetOf(contentType));
    return { kind: "text", text: decodeParts(decoder, body), charset: decoder.encoding };
  }
  let text: string;
  try {
    text = decodeParts(new TextDecoder("utf-8", { fatal: true }), body);
  } catch {
    return { kind: "binary", size };
  }
  if (text.includes("\0")) return { kind: "binary", size };
  return { kind: "text", text, charset: "utf-8" };
}

/**
 * The first `limit` characters of `bytes`, decoded no further than they need: a character cut
 * from a longer decoded text would keep that whole text in memory with it (a console line kept
 * a quarter of a megabyte for its 64 KiB).
 */
function decodeStart(decoder: TextDecoder, bytes: Uint8Array, limit: number): string {
  let text = "";
  // No byte gives more than one character (but for the second half of a pair that one began), so
  // each step decodes no more bytes than there are characters still wanted.
  for (let at = 0; text.length < limit && at < bytes.length; ) {
    const end = at + Math.max(1, limit - text.length);
    text += decoder.decode(bytes.subarray(at, end), { stream: true });
    at = end;
  }
  return text.slice(0, limit);
}

/**
 * The start of a body: as `decodeResponseBody`, with the text cut to `limit` characters, and
 * only the bytes that can give them decoded, so a large body is not decoded whole. A body
 * without a content type is judged text or binary by those bytes.
 */
export function decodeResponseBodyStart(body: BodyBytes, headers: readonly HttpHeader[], limit: number): DecodedBody {
  const size = bodyLength(body);
  // No encoding spends more than four bytes on one character.
  const bytes = bodyStart(body, limit * 4);
  if (size <= limit * 4) {
    const whole = decodeResponseBody(body, headers);
    return whole.kind === "text" && whole.text.length > limit ? { ...whole, text: decodeStart(decoderFor(whole.charset), bytes, limit) } : whole;
  }
  const contentType = findHeaderValue(headers, "content-type") ?? "";
  if (contentType.trim() !== "") {
    if (!isTextualContentType(contentType)) return { kind: "binary", size };
    const decoder = decoderFor(charsetOf(contentType));
    return { kind: "text", text: decodeStart(decoder, bytes, limit), charset: decoder.encoding };
  }
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes, { stream: true });
  } catch {
    return { kind: "binary", size };
  }
  if (text.includes("\0")) return { kind: "binary", size };
  return { kind: "text", text: decodeStart(new TextDecoder("utf-8"), bytes, limit), charset: "utf-8" };
}

/** A text's lines (ended by CR, LF or CRLF); one that ends with a line end ends with an empty line. */
export const textLines = (text: string): string[] => text.split(/\r\n?|\n/);

/** Characters a pretty-printed JSON or XML text may have; a text that would pass them is left as it is. */
export const MAX_PRETTY_JSON_CHARS = 1 << 25;

/**
 * What pretty-printing `text` would make, read in one pass without a stack: an upper bound on
 * the printed length (each bracket and comma starts a line indented by its depth), counted no
 * further than just past `limit`, and the deepest nesting met until then.
 */
export function jsonPrintedBound(text: string, limit: number): { length: number; depth: number } {
  let length = text.length;
  let depth = 0;
  let deepest = 0;
  for (let at = 0; at < text.length && length <= limit; at++) {
    const c = text.charCodeAt(at);
    if (c === 0x22) {
      // Past the string: its escapes hold no quote of their own.
      for (at++; at < text.length && text.charCodeAt(at) !== 0x22; at++) if (text.charCodeAt(at) === 0x5c) at++;
    } else if (c === 0x5b || c === 0x7b) {
      deepest = Math.max(deepest, ++depth);
      length += 2 + 2 * depth;
    } else if (c === 0x5d || c === 0x7d) {
      length += 1 + 2 * depth;
      depth = Math.max(0, depth - 1);
    } else if (c === 0x2c) length += 1 + 2 * depth;
    else if (c === 0x3a) length += 1;
  }
  return { length, depth: deepest };
}

/**
 * Pretty JSON, or nothing for a text that is not JSON or whose printed form would pass
 * `MAX_PRETTY_JSON_CHARS` (deep nesting indents each of its lines further: two million levels
 * would print millions of millions of blanks).
 */
export function prettyJson(text: string): string | undefined {
  if (jsonPrintedBound(text, MAX_PRETTY_JSON_CHARS).length > MAX_PRETTY_JSON_CHARS) return undefined;
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return undefined;
  }
}

/** The language the Content-Type names, if it names one. */
export function languageOfContentType(headers: readonly HttpHeader[]): Exclude<BodyLanguage, "text"> | null {
  const type = (findHeaderValue(headers, "content-type") ?? "").toLowerCase();
  return (["json", "html", "xml", "javascript"] as const).find((language) => type.includes(language)) ?? null;
}

/** From this many characters on, a text is taken for JSON by its first and last characters, not parsed on the page. */
const PARSED_TO_SNIFF_UP_TO = 1 << 20;

function looksLikeJson(text: string): boolean {
  if (!text.startsWith("{") && !text.startsWith("[")) return false;
  if (text.length <= PARSED_TO_SNIFF_UP_TO) return isJson(text);
  const last = text.trimEnd().at(-1);
  return last === "}" || last === "]";
}

function isJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

export function detectBodyLanguage(headers: readonly HttpHeader[], text: string): BodyLanguage {
  const named = languageOfContentType(headers);
  if (named) return named;
  const start = text.trimStart();
  if (looksLikeJson(start)) return "json";
  if (start.startsWith("<")) return /^<(!doctype html|html)/i.test(start) ? "html" : "xml";
  return "text";
}

/** Indented markup, or nothing when the text does not start with a tag. */
export function prettyXml(text: string): string | undefined {
  if (!text.trimStart().startsWith("<")) return undefined;
  const pieces = text
    .replace(/>\s+</g, "><")
    .split(/(?=<)|(?<=>)/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
  const isOpening = (piece: string) => /^<[^/!?]/.test(piece) && !piece.endsWith("/>");
  const isClosing = (piece: string) => piece.startsWith("</");
  const lines: string[] = [];
  let depth = 0;
  // Deep markup indents each of its lines further: past the bound the text is left as it is.
  let length = 0;
  for (let i = 0; i < pieces.length; i++) {
    if ((length += 2 * depth + (pieces[i]?.length ?? 0) + 1) > MAX_PRETTY_JSON_CHARS) return undefined;
    const piece = pieces[i]!;
    const next = pieces[i + 1];
    const after = pieces[i + 2];
    const indent = "  ".repeat(depth);
    if (isOpening(piece) && next !== undefined && !next.startsWith("<") && after !== undefined && isClosing(after)) {
      lines.push(indent + piece + next + after);
      i += 2;
      continue;
    }
    if (isClosing(piece)) depth = Math.max(0, depth - 1);
    lines.push("  ".repeat(depth) + piece);
    if (isOpening(piece)) depth++;
  }
  return lines.join("\n");
}
