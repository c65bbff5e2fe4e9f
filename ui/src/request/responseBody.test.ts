import { describe, expect, it } from "vitest";
import type { HttpHeader } from "../shared/http";
import { charsetOf, decodeResponseBody, decodeResponseBodyStart, detectBodyLanguage, isTextualContentType, jsonPrintedBound, MAX_PRETTY_JSON_CHARS, prettyJson, prettyXml } from "./responseBody";

const bytesOf = (bytes: number[] | string): Uint8Array => (typeof bytes === "string" ? new TextEncoder().encode(bytes) : Uint8Array.from(bytes));
const type = (value: string): HttpHeader[] => [{ name: "Content-Type", value }];
/** A body as it may come from the host: whole, or in parts that split its characters. */
const asParts = (bytes: Uint8Array, size: number) => Array.from({ length: Math.ceil(bytes.length / size) }, (_, i) => bytes.subarray(i * size, (i + 1) * size));
const SPLITS = [
  ["in one part", (bytes: Uint8Array) => [bytes]],
  ["a byte a part", (bytes: Uint8Array) => asParts(bytes, 1)],
] as const;

describe("decoding a body", () => {
  it.each<[string, Uint8Array, HttpHeader[], ReturnType<typeof decodeResponseBody>]>([
    ["valid UTF-8 without a type", bytesOf("héllo"), [], { kind: "text", text: "héllo", charset: "utf-8" }],
    ["a 0xFF byte without a type", bytesOf([0x61, 0xff]), [], { kind: "binary", size: 2 }],
    ["a body cut inside a character without a type", bytesOf([0x61, 0xe2, 0x82]), [], { kind: "binary", size: 3 }],
    ["a body cut inside a character under a textual type", bytesOf([0x61, 0xe2, 0x82]), type("text/plain"), { kind: "text", text: "a\uFFFD", charset: "utf-8" }],
    ["a NUL without a type", bytesOf([0x61, 0x00]), [], { kind: "binary", size: 2 }],
    ["an empty body without a type", new Uint8Array(0), [], { kind: "text", text: "", charset: "utf-8" }],
    ["text served as octet-stream", bytesOf("plain"), type("application/octet-stream"), { kind: "binary", size: 5 }],
    [
      "a quoted ISO-8859-1 charset, read as windows-1252",
      // (bytes 0x80-0x9F are left out: Node decodes them as Latin-1, the web view by the standard)
      bytesOf([0x63, 0x61, 0x66, 0xe9]),
      [{ name: "content-type", value: 'text/plain; charset="ISO-8859-1"' }],
      { kind: "text", text: "café", charset: "windows-1252" },
    ],
    ["an unknown charset, read as UTF-8", bytesOf("é"), type("text/plain; charset=klingon"), { kind: "text", text: "é", charset: "utf-8" }],
    ["invalid UTF-8 under a textual type", bytesOf([0x61, 0xff]), type("application/json"), { kind: "text", text: "a\uFFFD", charset: "utf-8" }],
    ["a UTF-8 byte order mark", bytesOf([0xef, 0xbb, 0xbf, 0x61]), type("text/plain"), { kind: "text", text: "a", charset: "utf-8" }],
    ["a UTF-16LE body with its mark", bytesOf([0xff, 0xfe, 0x61, 0x00]), type("text/plain; charset=utf-16le"), { kind: "text", text: "a", charset: "utf-16le" }],
  ])("%s", (_, body, headers, decoded) => {
    for (const [how, split] of SPLITS) expect(decodeResponseBody(split(body), headers), how).toEqual(decoded);
  });

  it.each<[string, boolean]>([
    ["Text/HTML", true],
    ["application/problem+json", true],
    ["image/svg+xml", true],
    ["application/x-www-form-urlencoded", true],
    ["image/png", false],
  ])("%s is textual: %s", (value, textual) => {
    expect(isTextualContentType(value)).toBe(textual);
  });

  it.each([
    ["text/plain", "utf-8"],
    ["text/plain; CHARSET= \"Shift_JIS\" ; x=y", "shift_jis"],
  ])("the charset of %s is %s", (value, charset) => {
    expect(charsetOf(value)).toBe(charset);
  });
});

describe("decoding the start of a body", () => {
  // Ten characters need at most 40 bytes: longer bodies are decoded only that far.
  const LIMIT = 10;
  const long = "é€😀x".repeat(40);
  it.each<[string, Uint8Array, HttpHeader[], ReturnType<typeof decodeResponseBody>]>([
    ["a short body, whole", bytesOf("short"), type("text/plain"), { kind: "text", text: "short", charset: "utf-8" }],
    ["a body decoded whole, cut", bytesOf(long.slice(0, 15)), type("text/plain"), { kind: "text", text: long.slice(0, LIMIT), charset: "utf-8" }],
    ["a long body in a single-byte charset", bytesOf("x".repeat(300)), type("text/plain; charset=windows-1252"), { kind: "text", text: "x".repeat(LIMIT), charset: "windows-1252" }],
    ["a long UTF-8 body of two-, three- and four-byte characters", bytesOf(long), type("text/plain"), { kind: "text", text: long.slice(0, LIMIT), charset: "utf-8" }],
    [
      "a long UTF-16 body",
      Uint8Array.from(Buffer.from("ab".repeat(100), "utf16le")),
      type("text/plain; charset=utf-16le"),
      { kind: "text", text: "ab".repeat(5), charset: "utf-16le" },
    ],
    ["a long binary body, with its whole size", bytesOf(new Array<number>(301).fill(7)), type("image/png"), { kind: "binary", size: 301 }],
    ["a long body without a type", bytesOf(long), [], { kind: "text", text: long.slice(0, LIMIT), charset: "utf-8" }],
    ["a long body without a type and an early NUL", bytesOf([0x61, 0x00, ...new Array<number>(300).fill(0x61)]), [], { kind: "binary", size: 302 }],
  ])("%s", (_, body, headers, decoded) => {
    for (const [how, split] of SPLITS) expect(decodeResponseBodyStart(split(body), headers, LIMIT), how).toEqual(decoded);
  });
});

describe("body language", () => {
  it.each<[string, string, string]>([
    ["text/plain", ' \n{"a":1}', "json"],
    ["text/plain", "{not json", "text"],
    ["application/xml", '{"a":1}', "xml"],
    ["text/html; charset=utf-8", "x", "html"],
    ["application/javascript", "x", "javascript"],
    ["", "<!DOCTYPE html><p>", "html"],
    ["", "  <HTML>", "html"],
    ["", "<?xml version='1.0'?><a/>", "xml"],
    ["", "[1, 2]", "json"],
    // A long text is not parsed on the page: its first and last characters decide.
    ["", `[${"1,".repeat(600_000)}1]\n`, "json"],
    ["", `{${" ".repeat(1_200_000)}x`, "text"],
  ])("type %j and body %j give %s", (contentType, text, language) => {
    expect(detectBodyLanguage(contentType ? type(contentType) : [], text)).toBe(language);
  });
});

describe("pretty printing", () => {
  it("prints JSON with two blanks, the last duplicate key winning", () => {
    expect(prettyJson('{"a":1.50,"b":[true],"a":2}')).toBe('{\n  "a": 2,\n  "b": [\n    true\n  ]\n}');
    expect(prettyJson("{oops")).toBeUndefined();
  });

  it("bounds the printed length of JSON and XML, and leaves deep texts as they are", () => {
    for (const text of ['{"a":[1,{"b":"[,{"}],"c":{}}', '["\\\\"]', "[[[[[1]]]]]"]) {
      const bound = jsonPrintedBound(text, Infinity);
      expect(bound.length).toBeGreaterThanOrEqual(prettyJson(text)!.length);
      expect(bound.length).toBeLessThan(4 * prettyJson(text)!.length);
    }
    expect(jsonPrintedBound('{"a":[1,{"b":"[,{"}],"c":{}}', Infinity).depth).toBe(3);
    // Two million levels would print about four million million characters.
    const deep = "[".repeat(2_000_000) + "]".repeat(2_000_000);
    expect(jsonPrintedBound(deep, MAX_PRETTY_JSON_CHARS).length).toBeLessThan(MAX_PRETTY_JSON_CHARS + 20_000);
    expect(prettyJson(deep)).toBeUndefined();
    // Markup too: 6,000 levels would print about 72 million blanks.
    expect(prettyXml("<a>".repeat(6000) + "</a>".repeat(6000))).toBeUndefined();
    expect(prettyXml("<a>".repeat(100) + "</a>".repeat(100))!.split("\n")).toHaveLength(200);
  });

  it("indents XML, keeping leaves on one line and self-closing elements flat", () => {
    expect(prettyXml('<?xml version="1.0"?>\n<root>  <item id="1">text</item><empty/>\n<list><a>1</a></list><!-- c --></root>')).toBe(
      [
        '<?xml version="1.0"?>',
        "<root>",
        '  <item id="1">text</item>',
        "  <empty/>",
        "  <list>",
        "    <a>1</a>",
        "  </list>",
        "  <!-- c -->",
        "</root>",
      ].join("\n"),
    );
  });

  it("refuses text that does not start with a tag and never goes below depth 0", () => {
    expect(prettyXml("hello <a/>")).toBeUndefined();
    expect(prettyXml("</a></b><c>")).toBe("</a>\n</b>\n<c>");
  });
});
