// Response bodies made to cost a preview without bound: small to send, huge to draw or print.
import { deflateSync, crc32 } from "node:zlib";

/** `levels` of groups, each drawing the one below twice with `<use>`: 2^levels rectangles from about 2 KB. */
export function doublingSvg(levels = 30) {
  const groups = Array.from({ length: levels }, (_, i) => `<g id="l${i + 1}"><use href="#l${i}"/><use href="#l${i}" x="1"/></g>`).join("");
  return `<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400"><defs><rect id="l0" width="1" height="1" fill="#36c"/>${groups}</defs><use href="#l${levels}"/></svg>`;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body) >>> 0);
  return Buffer.concat([length, body, crc]);
}

/** A valid black-and-white PNG of `side` × `side` pixels, all white: a few hundred KB that decode to side² × 4 bytes. */
export function hugePng(side = 20000) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 1; // one bit a pixel
  header[9] = 0; // greyscale
  const row = Buffer.alloc(1 + Math.ceil(side / 8), 0xff);
  row[0] = 0; // no filter
  const rows = Buffer.alloc(row.length * side);
  for (let y = 0; y < side; y++) row.copy(rows, y * row.length);
  return Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), chunk("IHDR", header), chunk("IDAT", deflateSync(rows, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

/** JSON nested `depth` arrays deep: each level would be indented one step further when printed. */
export const deepJson = (depth = 2_000_000) => "[".repeat(depth) + "]".repeat(depth);
