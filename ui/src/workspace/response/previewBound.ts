// What an image preview may cost the page. A raster image is refused before it is made when its
// header says its decoded pixels would pass a fixed size; an SVG image is refused when drawing it
// would make more elements than a fixed number (each `<use>` and `url(#…)` reference draws its
// target once more, so a few doubling levels draw millions).
import { bodyStart, type BodyBytes } from "../../shared/http";

/** Decoded pixels, at four bytes each, an image preview may hold: an 8K image passes. */
export const MAX_PREVIEW_PIXELS = 33_554_432;
/** Elements an SVG preview may draw, its references followed. */
export const MAX_SVG_DRAWN_ELEMENTS = 100_000;
/** The start of a raster body read for its size: a JPEG's size follows its metadata. */
const HEADER_BYTES = 1 << 20;

export interface ImageSize {
  width: number;
  height: number;
}

const be16 = (b: Uint8Array, at: number) => (b[at]! << 8) | b[at + 1]!;
const le16 = (b: Uint8Array, at: number) => b[at]! | (b[at + 1]! << 8);
const le24 = (b: Uint8Array, at: number) => le16(b, at) | (b[at + 2]! << 16);
const be32 = (b: Uint8Array, at: number) => be16(b, at) * 65536 + be16(b, at + 2);
const ascii = (b: Uint8Array, at: number, text: string) => [...text].every((c, i) => b[at + i] === c.charCodeAt(0));

function jpegSize(b: Uint8Array): ImageSize | null {
  let at = 2;
  while (at + 9 < b.length) {
    if (b[at] !== 0xff) return null;
    const marker = b[at + 1]!;
    if (marker === 0xff) {
      at++;
      continue;
    }
    // Markers without a length: the start, restarts and the temporary one.
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
      continue;
    }
    // Start of frame, any kind (not the Huffman, arithmetic-coding and JPEG-extension markers).
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) return { height: be16(b, at + 5), width: be16(b, at + 7) };
    if (marker === 0xd9 || marker === 0xda) return null;
    at += 2 + be16(b, at + 2);
  }
  return null;
}

function webpSize(b: Uint8Array): ImageSize | null {
  if (ascii(b, 12, "VP8X") && b.length >= 30) return { width: le24(b, 24) + 1, height: le24(b, 27) + 1 };
  if (ascii(b, 12, "VP8L") && b.length >= 25) {
    const bits = b[21]! | (b[22]! << 8) | (b[23]! << 16) | (b[24]! << 24);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (ascii(b, 12, "VP8 ") && b.length >= 30) return { width: le16(b, 26) & 0x3fff, height: le16(b, 28) & 0x3fff };
  return null;
}

/** A raster image's size from its header bytes, or null when they do not give it. */
export function rasterImageSize(body: BodyBytes): ImageSize | null {
  const b = bodyStart(body, HEADER_BYTES);
  if (b.length >= 24 && ascii(b, 0, "\x89PNG\r\n\x1a\n") && ascii(b, 12, "IHDR")) return { width: be32(b, 16), height: be32(b, 20) };
  if (b.length >= 10 && (ascii(b, 0, "GIF87a") || ascii(b, 0, "GIF89a"))) return { width: le16(b, 6), height: le16(b, 8) };
  if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) return jpegSize(b);
  if (b.length >= 16 && ascii(b, 0, "RIFF") && ascii(b, 8, "WEBP")) return webpSize(b);
  return null;
}

const REFERENCE = /url\(\s*['"]?#([^'")\s]+)/g;

/** The ids an element draws again: a `<use>`'s target and the targets of its `url(#…)` values. */
function referencesOf(element: Element): string[] {
  const ids: string[] = [];
  for (const attribute of element.attributes) {
    if (attribute.localName === "href" && element.localName === "use" && attribute.value.startsWith("#")) ids.push(attribute.value.slice(1));
    for (const match of attribute.value.matchAll(REFERENCE)) ids.push(match[1]!);
  }
  return ids;
}

/**
 * How many elements drawing the SVG text makes, its references followed, counted up to just past
 * `limit`; past it too for text that does not parse, declares entities or refers in a circle.
 * Walks with its own stack, so any depth of elements or references costs no recursion.
 */
export function svgDrawnElements(text: string, limit = MAX_SVG_DRAWN_ELEMENTS): number {
  const over = limit + 1;
  if (/<!ENTITY/i.test(text)) return over;
  const doc = new DOMParser().parseFromString(text, "image/svg+xml");
  if (doc.getElementsByTagName("parsererror").length > 0) return over;
  const byId = new Map<string, Element>();
  for (const element of doc.querySelectorAll("[id]")) if (!byId.has(element.id)) byId.set(element.id, element);
  // What each element draws, itself included: its children and its references, each drawn whole.
  const drawn = new Map<Element, number>();
  const open = new Set<Element>();
  const stack: Element[] = [doc.documentElement];
  while (stack.length > 0) {
    const element = stack.at(-1)!;
    if (drawn.has(element)) {
      stack.pop();
      continue;
    }
    const parts = [...element.children, ...referencesOf(element).flatMap((id) => byId.get(id) ?? [])];
    if (!open.has(element)) {
      open.add(element);
      for (const part of parts) {
        if (open.has(part) && !drawn.has(part)) return over;
        if (!drawn.has(part)) stack.push(part);
      }
      continue;
    }
    open.delete(element);
    stack.pop();
    drawn.set(element, Math.min(over, parts.reduce((sum, part) => sum + drawn.get(part)!, 1)));
  }
  return drawn.get(doc.documentElement) ?? over;
}

/** Why an image body is not previewed, or null when it may be. */
export function previewRefusal(body: BodyBytes, contentType: string, text: string | null): string | null {
  if (contentType === "image/svg+xml") {
    if (text === null || svgDrawnElements(text) > MAX_SVG_DRAWN_ELEMENTS) return `Preview not shown: this SVG image would draw more than ${MAX_SVG_DRAWN_ELEMENTS.toLocaleString("en-US")} elements.`;
    return null;
  }
  const size = rasterImageSize(body);
  if (!size) return "Preview not shown: the image's size could not be read.";
  if (size.width * size.height > MAX_PREVIEW_PIXELS) return `Preview not shown: the image is ${size.width} × ${size.height} pixels, larger than a preview may be.`;
  return null;
}
