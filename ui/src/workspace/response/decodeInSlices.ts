// Decoding a large body without holding the page: the text is decoded a slice at a time, and
// the page gets a turn between slices.
import { bodyLength, type BodyBytes, type HttpHeader } from "../../shared/http";
import { framePacer } from "../../shared/nextTask";
import { charsetOf, findHeaderValue, isTextualContentType } from "../../request/responseBody";

/** Bytes decoded at a time. */
const SLICE_BYTES = 1 << 19;

/**
 * Work done between two frames, in milliseconds: a frame or two of the page's own, so a body of
 * many megabytes is not held back by a frame per sliver, and the page still draws well within a
 * tenth of a second.
 */
const BODY_FRAME_BUDGET_MS = 24;
/** The pause between slices of a body's work: a frame once the budget of work since the last is spent. */
export const bodyPacer = () => framePacer(BODY_FRAME_BUDGET_MS);

/** A large text as the slices it was decoded in: each but the last ends at a line end where one was near. */
export type SlicedBody = { kind: "text"; parts: readonly string[]; charset: string } | { kind: "binary"; size: number };

/**
 * The same answer as `decodeResponseBody`, reached in slices and left in them (joining a text of
 * many megabytes holds the page as long as a frame's budget many times over); stops early when
 * `cancelled` says so.
 */
export async function decodeBodyInSlices(body: BodyBytes, headers: readonly HttpHeader[], cancelled: () => boolean): Promise<SlicedBody | null> {
  const contentType = findHeaderValue(headers, "content-type") ?? "";
  const size = bodyLength(body);
  if (contentType.trim() !== "" && !isTextualContentType(contentType)) return { kind: "binary", size };
  let decoder: TextDecoder;
  const typed = contentType.trim() !== "";
  try {
    decoder = typed ? new TextDecoder(charsetOf(contentType)) : new TextDecoder("utf-8", { fatal: true });
  } catch {
    decoder = new TextDecoder("utf-8");
  }
  const parts: string[] = [];
  const pause = bodyPacer();
  // The text after the last line end of a slice, put before the next slice's.
  let carried = "";
  try {
    for (const bytes of body) {
      for (let at = 0; at < bytes.length; at += SLICE_BYTES) {
        const text = carried + decoder.decode(bytes.subarray(at, at + SLICE_BYTES), { stream: true });
        const lineEnd = text.lastIndexOf("\n");
        const end = lineEnd > text.length / 2 ? lineEnd + 1 : text.length;
        if (end > 0) parts.push(text.slice(0, end));
        carried = text.slice(end);
        const paused = pause();
        if (paused) {
          await paused;
          if (cancelled()) return null;
        }
      }
    }
    const rest = carried + decoder.decode();
    if (rest !== "") parts.push(rest);
  } catch {
    return { kind: "binary", size };
  }
  if (!typed && parts.some((part) => part.includes("\0"))) return { kind: "binary", size };
  return { kind: "text", parts, charset: decoder.encoding };
}
