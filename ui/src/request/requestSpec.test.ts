import { describe, expect, it } from "vitest";
import { defaultAuth, type AuthConfig } from "../shared/records/authConfig";
import { parsePayload } from "../shared/records/payloadSchemas";
import type { RequestPayload } from "../shared/records/requestPayload";
import { buildRequestSpec, basicCredentials, type SpecBuildOptions, type SpecBuildResult } from "./requestSpec";
import { effectiveAuth } from "./effectiveAuth";
import { percentEncodeUrl, withScheme } from "./requestUrl";
import { createVariableResolver } from "./variableResolver";

let rowId = 0;
const row = (key: string, value = "", extra: Record<string, unknown> = {}) => ({ id: `r${++rowId}`, key, value, ...extra });
const request = (fields: Record<string, unknown>): RequestPayload => parsePayload("request", { url: "http://h/x", ...fields });
const options: SpecBuildOptions = { requestId: "req-1", appVersion: "1.2.3" };

function build(fields: Record<string, unknown>, extra: Partial<SpecBuildOptions> = {}) {
  const result = buildRequestSpec(request(fields), { ...options, ...extra });
  if (!result.ok) throw new Error(result.message);
  return result;
}
const failure = (result: SpecBuildResult) => (result.ok ? undefined : result.message);
const header = (result: { spec: { headers: { name: string; value: string }[] } }, name: string) =>
  result.spec.headers.filter((h) => h.name.toLowerCase() === name.toLowerCase()).map((h) => h.value);

describe("URL", () => {
  const vars = createVariableResolver({ environment: [row("host", "example.org"), row("id", "7")] });

  it.each<[string, string]>([
    ["   ", "URL is empty"],
    ["{{base}}/users", "Invalid URL: {{base}}/users (unresolved: {{base}})"],
    ["http://", "Invalid URL: http://"],
    ["http://{{host}}:{{port}}/{{a}}", "Invalid URL: http://example.org:{{port}}/{{a}} (unresolved: {{port}}, {{a}})"],
  ])("%j fails with %j", (url, message) => {
    expect(failure(buildRequestSpec(request({ url }), { ...options, variables: vars }))).toBe(message);
  });

  it("leaves out the unresolved list without a resolver", () => {
    expect(failure(buildRequestSpec(request({ url: "{{base}}/users" }), options))).toBe("Invalid URL: {{base}}/users");
  });

  it.each<[string, boolean, string]>([
    ["localhost:8080/a", true, "http://localhost:8080/a"],
    ["HTTPS://H/a", true, "HTTPS://H/a"],
    [" http://h/a b/%zz/%2F?q=a b#f g ", true, "http://h/a%20b/%25zz/%2F?q=a%20b#f%20g"],
    ["http://h/ünï/😀|{x}", true, "http://h/%C3%BCn%C3%AF/%F0%9F%98%80%7C%7Bx%7D"],
    ["http://h/a b/:id", false, "http://h/a b/x/y"],
    ["http://h/users/:id", true, "http://h/users/x%2Fy"],
    ["http://h", true, "http://h"],
    ["http://{{host}}/{{id}}/{{missing}}", true, "http://example.org/7/%7B%7Bmissing%7D%7D"],
    ["http://h/[a]@!$&'()*+,;=:~", true, "http://h/[a]@!$&'()*+,;=:~"],
  ])("%j with encoding %s is sent as %j", (url, encodeUrl, sent) => {
    const result = build({ url, settings: { encodeUrl }, pathVariables: [row("id", "x/y")] }, { variables: vars });
    expect(result.spec.url).toBe(sent);
  });

  it("keeps the query from the URL text, never from the rows", () => {
    expect(build({ url: "http://h/?a=1", params: [row("b", "2")] }).spec.url).toBe("http://h/?a=1");
  });

  it.each([
    ["ftp+x.y-z://h", "ftp+x.y-z://h"],
    ["h:80", "http://h:80"],
    ["1http://h", "http://1http://h"],
  ])("withScheme(%j) is %j", (url, expected) => {
    expect(withScheme(url)).toBe(expected);
  });

  it("percent-encodes a lone surrogate as U+FFFD instead of throwing", () => {
    expect(percentEncodeUrl("http://h/\uDC00")).toBe("http://h/%EF%BF%BD");
  });
});

describe("API key and OAuth 2.0 token in the query", () => {
  const apikey: AuthConfig = { ...defaultAuth("apikey"), key: "api key", value: "s&cret", in: "query" };

  it.each<[string, string]>([
    ["http://h/p?a=1#frag", "http://h/p?a=1&api%20key=s%26cret#frag"],
    ["http://h/p?", "http://h/p?api%20key=s%26cret"],
    ["http://h/p", "http://h/p?api%20key=s%26cret"],
  ])("appends to %j", (url, sent) => {
    expect(build({ url, auth: apikey }).spec.url).toBe(sent);
  });

  it("warns and leaves the URL when a parameter row has the key", () => {
    const result = build({ url: "http://h/p?api key=mine", params: [row("api key", "mine")], auth: apikey });
    expect(result.spec.url).toBe("http://h/p?api%20key=mine");
    expect(result.warnings).toEqual(["Query param “api key” is set manually; the API Key auth is not applied."]);
  });

  it("adds the OAuth 2.0 token to the query or the header", () => {
    const oauth2 = { ...defaultAuth("oauth2"), addTokenTo: "query" as const };
    expect(build({ auth: oauth2 }, { oauth2Token: "a/b" }).spec.url).toBe("http://h/x?access_token=a%2Fb");
    expect(build({ auth: oauth2 }).spec.url).toBe("http://h/x");
    const inHeader = { ...defaultAuth("oauth2"), headerPrefix: "  " };
    expect(header(build({ auth: inHeader }, { oauth2Token: "tok" }), "authorization")).toEqual(["tok"]);
    expect(header(build({ auth: defaultAuth("oauth2") }, { oauth2Token: "tok" }), "authorization")).toEqual(["Bearer tok"]);
  });
});

describe("authorization headers", () => {
  it("lets a user Authorization header win over a bearer token, with a warning", () => {
    const result = build({ headers: [row("authorization", "Mine")], auth: { type: "bearer", token: "t" } });
    expect(header(result, "authorization")).toEqual(["Mine"]);
    expect(result.warnings).toEqual(["Authorization header is set manually; the Bearer Token auth is not applied."]);
  });

  it.each<[string, string, string[]]>([
    ["", "pw", [`Basic ${btoa(":pw")}`]],
    ["", "", []],
    ["ü", "p", ["Basic w7w6cA=="]],
  ])("basic with user %j and password %j", (username, password, values) => {
    expect(header(build({ auth: { type: "basic", username, password } }), "authorization")).toEqual(values);
  });

  it("uses the auth option over the request's own and reads inherit as none", () => {
    expect(header(build({ auth: { type: "bearer", token: "own" } }, { auth: { type: "bearer", token: "opt" } }), "authorization")).toEqual([
      "Bearer opt",
    ]);
    expect(header(build({ auth: { type: "inherit" } }), "authorization")).toEqual([]);
  });

  it("substitutes authorization texts", () => {
    const variables = createVariableResolver({ environment: [row("tok", "secret")] });
    expect(header(build({ auth: { type: "bearer", token: "{{tok}}" } }, { variables }), "authorization")).toEqual(["Bearer secret"]);
  });

  it("puts an API key header in place unless the user set one", () => {
    const auth = { type: "apikey", key: "X-Key", value: "v" };
    expect(header(build({ auth }), "x-key")).toEqual(["v"]);
    expect(build({ auth, headers: [row("x-key", "mine")] }).warnings).toEqual([
      "X-Key header is set manually; the API Key auth is not applied.",
    ]);
  });
});

describe("Digest authorization", () => {
  const digest = (fields: Partial<Extract<AuthConfig, { type: "digest" }>>) => ({
    ...defaultAuth("digest"),
    username: "u",
    password: "p",
    ...fields,
  });

  it("asks the pipeline to answer a challenge when retrying is on", () => {
    const result = build({ auth: digest({}) });
    expect(result.digest).toEqual({ username: "u", password: "p" });
    expect(header(result, "authorization")).toEqual([]);
    expect(build({ auth: digest({ username: "", password: "" }) }).digest).toBeUndefined();
  });

  it("warns instead when the user set an Authorization header", () => {
    const result = build({ auth: digest({}), headers: [row("Authorization", "x")] });
    expect(result.digest).toBeUndefined();
    expect(result.warnings).toEqual(["Authorization header is set manually; the Digest Auth auth is not applied."]);
  });

  it("makes the header at once from stored values when retrying is disabled", () => {
    const result = build({
      url: "http://h/dir/index.html?x=1",
      auth: digest({ disableRetry: true, realm: "r", nonce: "n", qop: " auth , auth-int", cnonce: "c", opaque: "o" }),
    });
    const [value] = header(result, "authorization");
    expect(value).toMatch(/^Digest username="u", realm="r", nonce="n", uri="\/dir\/index.html\?x=1", algorithm=MD5, response="[0-9a-f]{32}", qop=auth, nc=00000001, cnonce="c", opaque="o"$/);
    expect(result.digest).toBeUndefined();
    expect(result.hiddenHeaders[0]).toMatchObject({ name: "Authorization", source: "auth" });
  });

  it("sends without qop fields when none is stored, and without auth when no nonce is", () => {
    const [value] = header(build({ auth: digest({ disableRetry: true, nonce: "n", nc: "00000009" }) }), "authorization");
    expect(value).not.toMatch(/qop|nc=|cnonce/);
    const result = build({ auth: digest({ disableRetry: true }) });
    expect(header(result, "authorization")).toEqual([]);
    expect(result.warnings).toEqual(["Digest Auth: “Disable retrying” needs a nonce; the request is sent without auth."]);
  });
});

describe("body", () => {
  const formdata = [
    row("f", "", { kind: "file", filePath: "C:\\dir\\report.pdf", contentType: " application/pdf" }),
    row("nopath", "", { kind: "file" }),
    row("off", "x", { enabled: false }),
    row("t", "v"),
    row("", "no key"),
  ];

  it.each<[string, Record<string, unknown>, unknown]>([
    ["GET with empty raw", { method: "GET", body: { mode: "raw" } }, { kind: "none" }],
    ["HEAD with empty raw", { method: "HEAD", body: { mode: "raw" } }, { kind: "none" }],
    ["POST with empty raw", { method: "POST", body: { mode: "raw" } }, { kind: "text", text: "" }],
    [
      "URL-encoded rows",
      { method: "POST", body: { mode: "urlencoded", urlencoded: [row("a b", "1&2"), row("", "x"), row("off", "", { enabled: false })] } },
      { kind: "urlencoded", fields: [{ name: "a b", value: "1&2" }] },
    ],
    ["no URL-encoded rows", { body: { mode: "urlencoded" } }, { kind: "none" }],
    [
      "form-data rows",
      { method: "POST", body: { mode: "formdata", formdata } },
      {
        kind: "multipart",
        parts: [
          { kind: "file", name: "f", path: "C:\\dir\\report.pdf", fileName: "report.pdf", contentType: " application/pdf" },
          { kind: "text", name: "t", value: "v" },
        ],
      },
    ],
    ["binary with a path", { body: { mode: "binary", binary: { filePath: "/tmp/a/b.bin" } } }, { kind: "file", path: "/tmp/a/b.bin" }],
    ["binary without a path", { body: { mode: "binary" } }, { kind: "none" }],
    ["mode none with raw text", { body: { mode: "none", raw: "x" } }, { kind: "none" }],
  ])("%s", (_, fields, body) => {
    expect(build(fields).spec.body).toEqual(body);
  });

  it("shows no form-data Content-Type when no part is left", () => {
    const result = build({ body: { mode: "formdata", formdata: [row("nopath", "", { kind: "file" })] } });
    expect(result.spec.body).toEqual({ kind: "none" });
    expect(result.hiddenHeaders.map((h) => h.name)).not.toContain("Content-Type");
  });

  it("removes a user Content-Type on a multipart body, keeps it on a raw one", () => {
    const multipart = build({ body: { mode: "formdata", formdata: [row("t", "v")] }, headers: [row("content-type", "x")] });
    expect(header(multipart, "content-type")).toEqual([]);
    expect(multipart.warnings).toEqual(["Content-Type is set automatically for form-data; your header is ignored."]);
    const raw = build({ method: "POST", body: { mode: "raw", raw: "x" }, headers: [row("content-type", "text/csv")] });
    expect(header(raw, "content-type")).toEqual(["text/csv"]);
    expect(raw.autoHeaders.map((h) => h.name)).not.toContain("Content-Type");
  });

  it("substitutes raw text, enabled rows and file paths", () => {
    const variables = createVariableResolver({ environment: [row("v", "X")] });
    const result = build(
      {
        method: "POST",
        body: {
          mode: "formdata",
          raw: "{{v}}",
          formdata: [row("{{v}}", "{{v}}"), row("file", "", { kind: "file", filePath: "/d/{{v}}.txt" })],
        },
        headers: [row("H-{{v}}", "{{v}}"), row("Off", "{{v}}", { enabled: false })],
      },
      { variables },
    );
    expect(result.spec.body).toEqual({
      kind: "multipart",
      parts: [
        { kind: "text", name: "X", value: "X" },
        { kind: "file", name: "file", path: "/d/X.txt", fileName: "X.txt" },
      ],
    });
    expect(result.spec.headers[0]).toEqual({ name: "H-X", value: "X" });
  });
});

describe("automatic and computed headers", () => {
  it("follow the user headers, in order, and show what the host adds", () => {
    const result = build({
      method: "POST",
      url: "http://h:8080/x",
      headers: [row(" X-Mine ", " v "), row("  ", "blank name")],
      body: { mode: "raw", raw: "héllo", rawLanguage: "xml" },
    });
    expect(result.spec.headers).toEqual([
      { name: "X-Mine", value: " v " },
      { name: "User-Agent", value: "Velloran/1.2.3" },
      { name: "Accept", value: "*/*" },
      { name: "Accept-Encoding", value: "gzip, deflate, br" },
      { name: "Content-Type", value: "application/xml" },
    ]);
    expect(result.hiddenHeaders.filter((h) => h.source === "computed")).toEqual([
      { name: "Content-Length", value: "6", source: "computed" },
      { name: "Host", value: "h:8080", source: "computed" },
    ]);
  });

  it("lets a user User-Agent suppress the automatic one", () => {
    const result = build({ headers: [row("user-agent", "curl")] });
    expect(header(result, "user-agent")).toEqual(["curl"]);
    expect(result.autoHeaders.map((h) => h.name)).toEqual(["Accept", "Accept-Encoding"]);
  });

  it.each<[string, Record<string, unknown>, Record<string, string>]>([
    [
      "URL-encoded",
      { body: { mode: "urlencoded", urlencoded: [row("a b", "ü"), row("c", "*")] } },
      { "Content-Length": String("a+b=%C3%BC&c=*".length) },
    ],
    [
      "multipart",
      { body: { mode: "formdata", formdata: [row("t", "v")] } },
      { "Content-Type": "multipart/form-data; boundary=<calculated when request is sent>", "Content-Length": "<calculated when request is sent>" },
    ],
    [
      "file",
      { body: { mode: "binary", binary: { filePath: "/f" } } },
      { "Content-Type": "<from the file type>", "Content-Length": "<calculated when request is sent>" },
    ],
    ["no", {}, {}],
  ])("computed headers of a %s body", (_, fields, expected) => {
    const computed = build(fields).hiddenHeaders.filter((h) => h.source === "computed" && h.name !== "Host");
    expect(Object.fromEntries(computed.map((h) => [h.name, h.value]))).toEqual(expected);
  });
});

describe("settings", () => {
  it.each<[Record<string, unknown>, Partial<SpecBuildOptions>, number, boolean]>([
    [{}, {}, 30_000, true],
    [{}, { defaultTimeoutMs: 5000, defaultVerifySsl: false }, 5000, false],
    [{ timeoutMs: 100, verifySsl: false }, { defaultTimeoutMs: 5000, defaultVerifySsl: true }, 100, false],
  ])("settings %j with options %j", (settings, extra, timeoutMs, verifySsl) => {
    const spec = build({ settings }, extra).spec;
    expect(spec).toMatchObject({ requestId: "req-1", timeoutMs, verifySsl, followRedirects: true, maxRedirects: 10 });
  });
});

describe("effective authorization and credentials", () => {
  const chain = [
    { id: "f1", type: "folder" as const, name: "Inner", auth: defaultAuth("inherit") },
    { id: "f2", type: "folder" as const, name: "Outer", auth: { type: "bearer" as const, token: "t" } },
    { id: "c", type: "collection" as const, name: "Col", auth: defaultAuth("none") },
  ];

  it("takes the item's own, the nearest non-inheriting ancestor's, or none", () => {
    expect(effectiveAuth({ type: "bearer", token: "own" }, chain)).toEqual({ auth: { type: "bearer", token: "own" }, source: null });
    expect(effectiveAuth(defaultAuth("inherit"), chain)).toEqual({
      auth: { type: "bearer", token: "t" },
      source: { id: "f2", type: "folder", name: "Outer" },
    });
    expect(effectiveAuth(defaultAuth("inherit"), [chain[0]!])).toEqual({ auth: { type: "none" }, source: null });
  });

  it("encodes Basic credentials as UTF-8", () => {
    expect(basicCredentials("Aladdin", "open sesame")).toBe("QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  });
});
