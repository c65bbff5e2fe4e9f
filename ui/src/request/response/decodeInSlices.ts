// Decoding a large body without holding the page: Base64 and text are decoded a slice at a
// time, and the page gets a turn between slices.
import type { HttpHeader } from "../../shared/http";
import { base64ByteLength, base64ToBytes, charsetOf, findHeaderValue, isTextualContentType, type DecodedBody } from "../responseBody";

/** 1 MiB of Base64 (a multiple of 4), about 0.75 MiB of bytes. */
const SLICE_CHARS = 1 << 20;

export const nextTurn = () => new Promise<void>((done) => setTimeout(done, 0));

/** The same answer as `decodeResponseBody`, reached in slices; stops early when `cancelled` says so. */
export async function decodeBodyInSlices(bodyBase64: string, headers: readonly HttpHeader[], cancelled: () => boolean): Promise<DecodedBody | null> {
  const contentType = findHeaderValue(headers, "content-type") ?? "";
  const size = base64ByteLength(bodyBase64);
  if (contentType.trim() !== "" && !isTextualContentType(contentType)) return { kind: "binary", size };
  let decoder: TextDecoder;
  const typed = contentType.trim() !== "";
  try {
    decoder = typed ? new TextDecoder(charsetOf(contentType)) : new TextDecoder("utf-8", { fatal: true });
  } catch {
    decoder = new TextDecoder("utf-8");
  }
  const parts: string[] = [];
  try {
    for (let at = 0; at < bodyBase64.length; at += SLICE_CHARS) {
      const last = at + SLICE_CHARS >= bodyBase64.length;
      parts.push(decoder.decode(base64ToBytes(bodyBase64.slice(at, at + SLICE_CHARS)), { stream: !last }));
      if (!last) {
        await nextTurn();
        if (cancelled()) return null;
      }
    }
  } catch {
    return { kind: "binary", size };
  }
  const text = parts.join("");
  if (!typed && text.includes("\0")) return { kind: "binary", size };
  return { kind: "text", text, charset: decoder.encoding };
}
