// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { MAX_SVG_DRAWN_ELEMENTS, previewRefusal, rasterImageSize, svgDrawnElements } from "./previewBound";

const bytes = (...parts: (string | number[])[]) => [Uint8Array.from(parts.flatMap((p) => (typeof p === "string" ? [...p].map((c) => c.charCodeAt(0)) : p)))];
const be32 = (n: number) => [n >>> 24, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const be16 = (n: number) => [n >> 8, n & 255];
const le16 = (n: number) => [n & 255, n >> 8];
const le24 = (n: number) => [n & 255, (n >> 8) & 255, n >> 16];

const png = (w: number, h: number) => bytes("\x89PNG\r\n\x1a\n", be32(13), "IHDR", be32(w), be32(h), [8, 6, 0, 0, 0]);
const gif = (w: number, h: number) => bytes("GIF89a", le16(w), le16(h), [0, 0, 0]);
// A JPEG whose size comes after an APP1 segment and a table, as a camera's does.
const jpeg = (w: number, h: number) => bytes([0xff, 0xd8, 0xff, 0xe1], be16(2 + 300), new Array<number>(300).fill(0), [0xff, 0xdb], be16(4), [0, 0], [0xff, 0xc2], be16(11), [8], be16(h), be16(w), [1, 1, 0x11, 0]);
const webp = (chunk: string, body: number[]) => bytes("RIFF", [0, 0, 0, 0], "WEBP", chunk, [0, 0, 0, 0], body);
const vp8l = (w: number, h: number) => {
  const bits = (w - 1) | ((h - 1) << 14);
  return webp("VP8L", [0x2f, bits & 255, (bits >> 8) & 255, (bits >> 16) & 255, (bits >>> 24) & 255]);
};

describe("an image's size from its header", () => {
  it.each([
    ["PNG", png(20000, 20000), { width: 20000, height: 20000 }],
    ["GIF", gif(640, 480), { width: 640, height: 480 }],
    ["JPEG", jpeg(4032, 3024), { width: 4032, height: 3024 }],
    ["WebP (extended)", webp("VP8X", [0, 0, 0, 0, ...le24(9999), ...le24(4999)]), { width: 10000, height: 5000 }],
    ["WebP (lossless)", vp8l(16384, 300), { width: 16384, height: 300 }],
    ["WebP (lossy)", webp("VP8 ", [0, 0, 0, 0x9d, 0x01, 0x2a, ...le16(800), ...le16(600)]), { width: 800, height: 600 }],
  ])("reads %s", (_, body, size) => expect(rasterImageSize(body)).toEqual(size));

  it.each([
    ["a cut PNG", bytes("\x89PNG\r\n\x1a\n", be32(13), "IHDR")],
    ["a JPEG that reaches its data before its size", bytes([0xff, 0xd8, 0xff, 0xda], be16(4), [0, 0], new Array<number>(20).fill(0))],
    ["no image at all", bytes("not an image at all")],
  ])("gives nothing for %s", (_, body) => expect(rasterImageSize(body)).toBeNull());
});

/** `levels` of `<use>` each drawing the level below twice. */
function doubling(levels: number): string {
  const defs = Array.from({ length: levels }, (_, i) => `<g id="l${i + 1}"><use href="#l${i}"/><use href="#l${i}" x="1"/></g>`).join("");
  return `<svg xmlns="http://www.w3.org/2000/svg"><defs><rect id="l0" width="1" height="1"/>${defs}</defs><use href="#l${levels}"/></svg>`;
}

describe("what an SVG image draws", () => {
  it("counts each reference as its target drawn again", () => {
    // Level k's group draws itself and two uses of level k - 1: 5, 13, 29 and 61 elements. The
    // svg, the defs with the rect and the four groups, and the last use with level 4 again.
    expect(svgDrawnElements(doubling(4))).toBe(1 + (1 + 1 + 5 + 13 + 29 + 61) + (1 + 61));
    expect(svgDrawnElements('<svg xmlns="http://www.w3.org/2000/svg"><pattern id="p"><circle r="1"/></pattern><rect fill="url(#p)"/><rect style="fill: url( \'#p\' )"/></svg>')).toBe(1 + 2 + 3 + 3);
  });

  it.each([
    ["thirty doubling levels", doubling(30)],
    ["a reference in a circle", '<svg xmlns="http://www.w3.org/2000/svg"><g id="a"><use href="#b"/></g><g id="b"><use href="#a"/></g></svg>'],
    ["a text that does not parse", "<svg><g></svg>"],
    ["entities", '<!DOCTYPE svg [<!ENTITY a "aaaa">]><svg xmlns="http://www.w3.org/2000/svg"><text>&a;</text></svg>'],
  ])("is past the bound for %s", (_, svg) => expect(svgDrawnElements(svg)).toBeGreaterThan(MAX_SVG_DRAWN_ELEMENTS));

  it("follows a thousand levels of nesting without recursion", () => {
    const deep = `<svg xmlns="http://www.w3.org/2000/svg">${"<g>".repeat(1000)}${"</g>".repeat(1000)}</svg>`;
    expect(svgDrawnElements(deep)).toBe(1001);
  });
});

describe("whether an image is previewed", () => {
  it.each([
    ["image/png", png(20000, 20000), null, "Preview not shown: the image is 20000 × 20000 pixels, larger than a preview may be."],
    ["image/jpeg", bytes("garbage"), null, "Preview not shown: the image's size could not be read."],
    ["image/svg+xml", [], doubling(30), "Preview not shown: this SVG image would draw more than 100,000 elements."],
    ["image/png", png(7680, 4320), null, null],
    ["image/svg+xml", [], doubling(10), null],
  ])("%s", (type, body, svg, why) => expect(previewRefusal(body, type, svg)).toBe(why));
});
