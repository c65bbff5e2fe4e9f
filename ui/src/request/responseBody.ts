import type { HttpHeader } from "../shared/http";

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

/** The engine's own decoder where it has one (many times faster than a loop over `atob`). */
const fromBase64 = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

export function base64ToBytes(base64: string): Uint8Array {
  if (fromBase64) return fromBase64.call(Uint8Array, base64);
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The number of bytes a Base64 text holds. */
export function base64ByteLength(base64: string): number {
  return Math.floor((base64.length * 3) / 4) - (base64.endsWith("==") ? 2 : base64.endsWith("=") ? 1 : 0);
}

function decoderFor(charset: string): TextDecoder {
  try {
    return new TextDecoder(charset);
  } catch {
    return new TextDecoder("utf-8");
  }
}

/** Decodes with the Encoding Standard's decoder of that label, or UTF-8 for an unknown label. */
export function decodeText(bytes: Uint8Array, charset: string): string {
  return decoderFor(charset).decode(bytes);
}

export function decodeResponseBody(bodyBase64: string, headers: readonly HttpHeader[]): DecodedBody {
  const bytes = base64ToBytes(bodyBase64);
  const contentType = findHeaderValue(headers, "content-type") ?? "";
  if (contentType.trim() !== "") {
    if (!isTextualContentType(contentType)) return { kind: "binary", size: bytes.length };
    const decoder = decoderFor(charsetOf(contentType));
    return { kind: "text", text: decoder.decode(bytes), charset: decoder.encoding };
  }
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return { kind: "binary", size: bytes.length };
  }
  if (text.includes("\0")) return { kind: "binary", size: bytes.length };
  return { kind: "text", text, charset: "utf-8" };
}

/**
 * The start of a body: as `decodeResponseBody`, with the text cut to `limit` characters, and
 * only the bytes that can give them decoded, so a large body is not decoded whole. A body
 * without a content type is judged text or binary by those bytes.
 */
export function decodeResponseBodyStart(bodyBase64: string, headers: readonly HttpHeader[], limit: number): DecodedBody {
  // No encoding spends more than four bytes on one character.
  const prefixChars = Math.ceil((limit * 4) / 3) * 4;
  if (bodyBase64.length <= prefixChars) {
    const whole = decodeResponseBody(bodyBase64, headers);
    return whole.kind === "text" ? { ...whole, text: whole.text.slice(0, limit) } : whole;
  }
  const size = base64ByteLength(bodyBase64);
  const bytes = base64ToBytes(bodyBase64.slice(0, prefixChars));
  const contentType = findHeaderValue(headers, "content-type") ?? "";
  if (contentType.trim() !== "") {
    if (!isTextualContentType(contentType)) return { kind: "binary", size };
    const decoder = decoderFor(charsetOf(contentType));
    return { kind: "text", text: decoder.decode(bytes, { stream: true }).slice(0, limit), charset: decoder.encoding };
  }
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes, { stream: true });
  } catch {
    return { kind: "binary", size };
  }
  if (text.includes("\0")) return { kind: "binary", size };
  return { kind: "text", text: text.slice(0, limit), charset: "utf-8" };
}

export function prettyJson(text: string): string | undefined {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return undefined;
  }
}

export function detectBodyLanguage(headers: readonly HttpHeader[], text: string): BodyLanguage {
  const type = (findHeaderValue(headers, "content-type") ?? "").toLowerCase();
  for (const language of ["json", "html", "xml", "javascript"] as const) {
    if (type.includes(language)) return language;
  }
  const start = text.trimStart();
  if ((start.startsWith("{") || start.startsWith("[")) && prettyJson(start) !== undefined) return "json";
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
  for (let i = 0; i < pieces.length; i++) {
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
