import { describe, expect, it } from "vitest";
import { buildRequestSpec } from "../request/requestSpec";
import type { HttpRequestSpec, MultipartPart, RequestBody } from "../shared/http";
import { parsePayload } from "../shared/records/payloadSchemas";
import type { RequestPayload } from "../shared/records/requestPayload";
import { curlCommand, shellQuote } from "./curlExport";
import { importCurl } from "./curlImport";
import { commandWords } from "./curlWords";

const spec = (fields: Partial<HttpRequestSpec> = {}): HttpRequestSpec => ({
  requestId: "r1",
  method: "GET",
  url: "https://api.test/items",
  headers: [],
  body: { kind: "none" },
  timeoutMs: 0,
  followRedirects: false,
  maxRedirects: 10,
  verifySsl: true,
  ...fields,
});
/** The option lines of a command, without the first line and the continuations. */
const optionLines = (command: string) => command.split(" \\\n").slice(1).map((line) => line.replace(/^ {2}/, ""));

describe("shellQuote", () => {
  it.each([
    ["plain-Word_1.2/x:y=z@h%20+a,b", "plain-Word_1.2/x:y=z@h%20+a,b"],
    ["", "''"],
    ["a b", "'a b'"],
    ["it's", "'it'\\''s'"],
    ["$HOME", "'$HOME'"],
    ["*.json", "'*.json'"],
    ["a;b", "'a;b'"],
    ["é", "'é'"],
    ["line\nbreak", "'line\nbreak'"],
  ])("%j -> %s", (text, quoted) => {
    expect(shellQuote(text)).toBe(quoted);
    // Whatever it quotes, the shell reads back the same one word.
    expect(commandWords(`curl ${quoted}`)).toEqual(["curl", text]);
  });
});

describe("curlCommand", () => {
  it("writes the URL on the first line and one option per continued line, with no line break at the end", () => {
    const command = curlCommand(
      spec({
        method: "PUT",
        url: "https://api.test/items/7?fields=a,b&x=1",
        headers: [{ name: "Content-Type", value: "application/json" }, { name: "X-Note", value: "it's" }, { name: "X-Empty", value: "" }],
        body: { kind: "text", text: '{"name":"Ada"}' },
        timeoutMs: 1500,
        followRedirects: true,
        maxRedirects: 10,
        verifySsl: false,
      }),
    );
    expect(command).toBe(
      [
        "curl 'https://api.test/items/7?fields=a,b&x=1'",
        "  -X PUT",
        "  -H 'Content-Type: application/json'",
        "  -H 'X-Note: it'\\''s'",
        "  -H 'X-Empty;'",
        `  --data-raw '{"name":"Ada"}'`,
        "  -L",
        "  --max-redirs 10",
        "  -k",
        "  --max-time 1.5",
      ].join(" \\\n"),
    );
  });

  const text: RequestBody = { kind: "text", text: "x" };
  it.each<[string, Partial<HttpRequestSpec>, string[]]>([
    ["GET without a body", {}, []],
    ["GET with a body", { body: text }, ["-X GET", "--data-raw x"]],
    ["POST with a body", { method: "POST", body: text }, ["--data-raw x"]],
    ["POST without a body", { method: "POST" }, ["-X POST"]],
    ["HEAD", { method: "HEAD" }, ["-I"]],
    ["DELETE", { method: "DELETE" }, ["-X DELETE"]],
    ["redirects followed up to 50", { followRedirects: true, maxRedirects: 50 }, ["-L"]],
    ["redirects followed up to 0", { followRedirects: true, maxRedirects: 0 }, ["-L", "--max-redirs 0"]],
    ["redirects not followed", { followRedirects: false, maxRedirects: 3 }, []],
    ["a whole-second timeout", { timeoutMs: 30_000 }, ["--max-time 30"]],
    ["a timeout under a second", { timeoutMs: 1 }, ["--max-time 0.001"]],
    ["URL-encoded fields", { method: "POST", body: { kind: "urlencoded", fields: [{ name: "a b", value: "c&d" }, { name: "é", value: "" }] } }, [
      "--data-urlencode 'a%20b=c&d'",
      "--data-urlencode %C3%A9=",
    ]],
    ["a file body", { method: "POST", body: { kind: "file", path: "/home/me/my file.bin" } }, ["--data-binary '@/home/me/my file.bin'"]],
    ["multipart parts", {
      method: "POST",
      body: {
        kind: "multipart",
        parts: [
          { kind: "text", name: "name", value: "Ada Lovelace" },
          { kind: "text", name: "meta", value: "{}", contentType: "application/json" },
          { kind: "file", name: "photo", path: "/tmp/me.jpg", fileName: "me.jpg", contentType: "image/jpeg" },
          { kind: "file", name: "doc", path: "C:\\docs\\a.pdf", fileName: "a.pdf" },
        ],
      },
    }, [
      "--form-string 'name=Ada Lovelace'",
      "-F 'meta={};type=application/json'",
      "-F 'photo=@/tmp/me.jpg;filename=me.jpg;type=image/jpeg'",
      "-F 'doc=@C:\\docs\\a.pdf;filename=a.pdf'",
    ]],
  ])("%s", (_name, fields, lines) => {
    expect(optionLines(curlCommand(spec(fields)))).toEqual(lines);
  });
});

describe("--compressed", () => {
  it.each([
    ["gzip, deflate, br", true],
    ["br", true],
    ["gzip;q=0.5", true],
    ["identity", false],
    ["gzipped", false],
  ])("Accept-Encoding %s: %s", (value, compressed) => {
    const lines = optionLines(curlCommand(spec({ headers: [{ name: "accept-encoding", value }] })));
    expect(lines).toEqual([`-H ${shellQuote(`accept-encoding: ${value}`)}`, ...(compressed ? ["--compressed"] : [])]);
  });
});

describe("text parts that -F would read from local files", () => {
  // Run by curl, -F name=@path uploads the file at path, name=<path sends its content, and a
  // ";headers=@path" parameter reads headers from a file. Text parts must stay text.
  it.each<[string, Extract<MultipartPart, { kind: "text" }>]>([
    ["a value starting with @", { kind: "text", name: "note", value: "@/etc/passwd", contentType: "text/plain" }],
    ["a value starting with <", { kind: "text", name: "note", value: "</home/me/.ssh/id_rsa", contentType: "text/plain" }],
    ["a headers parameter in the value", { kind: "text", name: "note", value: "x;headers=@/etc/passwd", contentType: "text/plain" }],
    ["a headers parameter in the content type", { kind: "text", name: "note", value: "x", contentType: "text/plain;headers=@/etc/passwd" }],
    ["a name that moves the value", { kind: "text", name: "x=@/etc/passwd", value: "v", contentType: "text/plain" }],
    ["a value starting with @ and no content type", { kind: "text", name: "note", value: "@/etc/passwd" }],
  ])("%s is written with --form-string", (_name, part) => {
    const command = curlCommand(spec({ method: "POST", body: { kind: "multipart", parts: [part] } }));
    expect(optionLines(command)).toEqual([`--form-string ${shellQuote(`${part.name}=${part.value}`)}`]);
    const rows = (importCurl(command).items[0]!.payload as RequestPayload).body.formdata;
    expect(rows.map((r) => [r.kind, r.filePath])).toEqual([["text", null]]);
    expect(`${rows[0]!.key}=${rows[0]!.value}`).toBe(`${part.name}=${part.value}`);
  });
});

describe("export, then import", () => {
  const build = (payload: RequestPayload) => {
    const result = buildRequestSpec(payload, { requestId: "r1", appVersion: "1.0.0" });
    if (!result.ok) throw new Error(result.message);
    return result.spec;
  };
  let n = 0;
  const row = (key: string, value: string, extra: Record<string, unknown> = {}) => ({ id: `row${++n}`, key, value, ...extra });

  it.each<[string, Record<string, unknown>]>([
    ["no body", { method: "GET" }],
    ["no body, DELETE", { method: "DELETE" }],
    ["a JSON text", { method: "POST", body: { mode: "raw", rawLanguage: "json", raw: `{"q":"it's \\"$HOME\\" & more","n":[1,2]}` } }],
    ["a plain text that looks like a form", { method: "PUT", body: { mode: "raw", rawLanguage: "text", raw: "a=1&b=2\nsecond line" } }],
    ["an XML text on a GET", { method: "GET", body: { mode: "raw", rawLanguage: "xml", raw: "<q a='1'/>" } }],
    ["URL-encoded fields", {
      method: "POST",
      body: { mode: "urlencoded", urlencoded: [row("a b", "x&y=z +é"), row("@name", "@value"), row("empty", ""), row("pct", "100%")] },
    }],
    ["multipart parts", {
      method: "POST",
      body: {
        mode: "formdata",
        formdata: [
          row("name", "Ada Lovelace", { kind: "text" }),
          row("meta", '{"a":1}', { kind: "text", contentType: "application/json" }),
          row("photo", "", { kind: "file", filePath: "/tmp/it's me.jpg", contentType: "image/jpeg" }),
          row("doc", "", { kind: "file", filePath: "/tmp/a.pdf" }),
        ],
      },
    }],
    ["a file", { method: "POST", body: { mode: "binary", binary: { filePath: "/tmp/payload.bin" } } }],
    ["a file, PATCH", { method: "PATCH", body: { mode: "binary", binary: { filePath: "/tmp/payload.bin" } } }],
  ])("gives the same request for %s", (_name, fields) => {
    const original = build(
      parsePayload("request", {
        url: "https://api.test/items?fields=a,b&q=x y",
        headers: [row("X-Quote", `it's "quoted"`), row("X-Empty", "")],
        auth: { type: "basic", username: "ada", password: "p:w" },
        settings: { timeoutMs: 2500, followRedirects: true, maxRedirects: 7, verifySsl: false },
        ...fields,
      }),
    );
    const command = curlCommand(original);
    const result = importCurl(command);
    expect(result.warnings).toEqual([]);
    expect(build(result.items[0]!.payload as RequestPayload)).toEqual(original);
  });
});
