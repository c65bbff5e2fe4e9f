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

export function decodeResponseBody(bytes: Uint8Array, headers: readonly HttpHeader[]): DecodedBody {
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
export function decodeResponseBodyStart(body: Uint8Array, headers: readonly HttpHeader[], limit: number): DecodedBody {
  // No encoding spends more than four bytes on one character.
  if (body.length <= limit * 4) {
    const whole = decodeResponseBody(body, headers);
    return whole.kind === "text" ? { ...whole, text: whole.text.slice(0, limit) } : whole;
  }
  const size = body.length;
  const bytes = body.subarray(0, limit * 4);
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

/** The language the Content-Type names, if it names one. */
export function languageOfContentType(headers: readonly HttpHeader[]): Exclude<BodyLanguage, "text"> | null {
  const type = (findHeaderValue(headers, "content-type") ?? "").toLowerCase();
  return (["json", "html", "xml", "javascript"] as const).find((language) => type.includes(language)) ?? null;
}

export function detectBodyLanguage(headers: readonly HttpHeader[], text: string): BodyLanguage {
  const named = languageOfContentType(headers);
  if (named) return named;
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
