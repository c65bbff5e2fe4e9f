import { describe, expect, it } from "vitest";
import type { CollectionPayload } from "../shared/records/collectionPayload";
import type { FolderPayload } from "../shared/records/folderPayload";
import type { RequestPayload } from "../shared/records/requestPayload";
import type { ImportResult } from "./importBuilder";
import { importOpenApi, isOpenApiDocument } from "./openApi";

type Doc = Record<string, unknown>;
const api = (extra: Doc = {}): Doc => ({ openapi: "3.0.3", info: { title: "Fixture" }, paths: { "/ping": { get: {} } }, ...extra });
const collectionOf = (r: ImportResult) => r.items[0]!.payload as CollectionPayload;
const requestsOf = (r: ImportResult) => r.items.filter((i) => i.type === "request").map((i) => i.payload as RequestPayload);
const only = (doc: Doc) => requestsOf(importOpenApi(doc))[0]!;
const rows = (list: { key: string; value: string; enabled: boolean }[]) => list.map(({ key, value, enabled }) => [key, value, enabled]);
const variables = (r: ImportResult) => collectionOf(r).variables.map((v) => [v.key, v.value, v.secret]);
const refusal = (message: string) => expect.objectContaining({ name: "ImportError", message });

describe("documents", () => {
  it.each([
    ["3.1.0", null],
    ["3.0.3", null],
    ["3.0.0-rc1", null],
    ["3.2.0", "OpenAPI 3.2.0 isn’t supported (3.0 and 3.1 are)."],
    ["3.0", "OpenAPI 3.0 isn’t supported (3.0 and 3.1 are)."],
    ["2.0", "OpenAPI 2.0 isn’t supported (3.0 and 3.1 are)."],
  ])("openapi %s", (version, message) => {
    const doc = api({ openapi: version });
    if (message === null) expect(importOpenApi(doc).kind).toBe("collection");
    else expect(() => importOpenApi(doc)).toThrow(refusal(message));
  });

  it.each<[string, unknown, string]>([
    ["a Swagger 2.0 document", { swagger: "2.0", info: {}, paths: {} }, "Swagger 2.0 isn’t supported; convert it to OpenAPI 3 first."],
    ["a version that is a number", { openapi: 3.1, paths: {} }, "Not an OpenAPI document."],
    ["a list", "- openapi: 3.1.0\n", "Not an OpenAPI document."],
    ["an empty text", "", "Not an OpenAPI document."],
    ["a text that is neither", "openapi: [3.1.0\n", "The file is not valid JSON or YAML (Flow sequence in block collection must be sufficiently indented and end with a ] at line 2, column 1:)."],
    ["a collection that validation refuses", api({ info: { title: "t".repeat(10) }, servers: [{ url: "u".repeat(100_001) }] }), 'Skipped collection "item": variables.0.value Expected at most 100000 characters.'],
  ])("refuses %s", (_name, input, message) => {
    expect(() => importOpenApi(input)).toThrow(refusal(message));
  });

  it.each([
    [{ openapi: "3.1.0" }, true],
    [{ openapi: 3 }, false],
    [{ swagger: "2.0" }, false],
    [["openapi"], false],
    [null, false],
  ])("isOpenApiDocument(%j) is %s", (doc, expected) => {
    expect(isOpenApiDocument(doc)).toBe(expected);
  });

  it("reads YAML with anchors and aliases", () => {
    const r = importOpenApi(`openapi: 3.1.0
info: {title: Aliased}
paths:
  /a:
    get:
      parameters: &common
        - {name: page, in: query, required: true, example: 2}
  /b:
    get:
      parameters: *common
`);
    expect(requestsOf(r).map((q) => q.url)).toEqual(["{{baseUrl}}/a?page=2", "{{baseUrl}}/b?page=2"]);
  });

  it("refuses a YAML document whose aliases exceed the limit", () => {
    const text = `openapi: 3.1.0\ninfo: {title: T}\nx-base: &b 1\nx-uses: [${Array(101).fill("*b").join(", ")}]\npaths: {}\n`;
    expect(() => importOpenApi(text)).toThrow(refusal("The file is not valid JSON or YAML (the document has more than 100 aliases)."));
  });

  it("refuses a YAML document whose example would expand exponentially, instead of writing it out", () => {
    let anchors = "x-l0: &l0 [value]\n";
    for (let level = 1; level < 10; level++) anchors += `x-l${level}: &l${level} [${Array(10).fill(`*l${level - 1}`).join(", ")}]\n`;
    const text = `openapi: 3.1.0\ninfo: {title: T}\n${anchors}paths:
  /boom:
    post:
      requestBody:
        content:
          application/json:
            example: *l9
`;
    expect(() => importOpenApi(text)).toThrow(refusal("The YAML file's aliases would expand it by more than 20 MB; it cannot be imported."));
  });

  it("refuses an example nested deeper than it can be written out", () => {
    const deep = `${"[".repeat(200_000)}${"]".repeat(200_000)}`;
    const text = `{"openapi":"3.1.0","paths":{"/a":{"post":{"requestBody":{"content":{"application/json":{"example":${deep}}}}}}}}`;
    expect(() => importOpenApi(text)).toThrow(refusal("The document is too large or nested too deeply to be read."));
  });
});

describe("the collection", () => {
  it.each<[string, Doc, string]>([
    ["server variables filled and trailing slashes removed", {
      servers: [{ url: "https://{region}.api.test:{port}/{base}//", variables: { region: { default: "eu" }, port: { default: 8443 }, base: { default: "v2" } } }, { url: "https://second.test" }],
    }, "https://eu.api.test:8443/v2"],
    ["a server variable without a default", { servers: [{ url: "https://{env}.api.test/", variables: { env: {} } }] }, "https://.api.test"],
    ["a placeholder that is no variable", { servers: [{ url: "https://{env}.api.test" }] }, "https://{env}.api.test"],
    ["no servers", {}, ""],
  ])("baseUrl: %s", (_name, extra, baseUrl) => {
    expect(variables(importOpenApi(api(extra)))[0]).toEqual(["baseUrl", baseUrl, false]);
  });

  it("takes its name and description from info, and warns when there are no operations", () => {
    const r = importOpenApi({ openapi: "3.1.0", info: { title: "  Pets  ", description: "d".repeat(10_001) }, paths: { "/a": { trace: {} } } });
    expect(r).toMatchObject({ kind: "collection", name: "Pets" });
    expect(collectionOf(r)).toMatchObject({ name: "Pets", description: "d".repeat(10_000), auth: { type: "none" } });
    expect(r.warnings).toEqual(["TRACE operations were skipped.", "The document has no operations."]);
    expect(importOpenApi({ openapi: "3.1.0" }).name).toBe("Imported API");
  });

  it("gives the warnings in the order of the paths they come from", () => {
    const r = importOpenApi(api({
      paths: {
        "/items": { get: { parameters: [{ name: "session", in: "cookie" }] } },
        "/debug": { trace: {}, get: {} },
        "/files": { post: { requestBody: { $ref: "#/components/requestBodies/Missing" } } },
      },
    }));
    expect(r.warnings).toEqual([
      "Cookie parameters were left out (add them as a Cookie header).",
      "TRACE operations were skipped.",
      "Unresolved $ref #/components/requestBodies/Missing was left empty.",
    ]);
  });

  it.each([
    [{ get: { summary: "  List pets ", operationId: "listPets" } }, "List pets"],
    [{ get: { summary: " ", operationId: "listPets" } }, "listPets"],
    [{ get: {} }, "GET /pets/{id}"],
  ])("names an operation %j %j", (item, name) => {
    expect(only(api({ paths: { "/pets/{id}": item } })).name).toBe(name);
  });

  it("reads operations in document order and each path item's methods in a fixed order", () => {
    const op = (summary: string) => ({ summary });
    const r = importOpenApi(api({
      paths: {
        "/b": { patch: op("b patch"), head: op("b head"), get: op("b get"), post: op("b post"), put: op("b put"), options: op("b options"), delete: op("b delete") },
        "/a": { $ref: "#/components/pathItems/A" },
      },
      components: { pathItems: { A: { get: op("a get") } } },
    }));
    expect(requestsOf(r).map((q) => `${q.method} ${q.name}`)).toEqual([
      "GET b get", "PUT b put", "POST b post", "DELETE b delete", "OPTIONS b options", "HEAD b head", "PATCH b patch", "GET a get",
    ]);
  });
});

describe("folders by tag", () => {
  it("makes declared tags in use first, in declaration order, then undeclared ones in order of first use", () => {
    const r = importOpenApi(api({
      tags: [{ name: "unused" }, { name: "pets", description: "Pet things" }, { name: "pets", description: "again" }],
      paths: {
        "/store": { get: { tags: ["store", "pets"], summary: "inventory" } },
        "/pets": { get: { tags: [7, "pets"], summary: "list" } },
        "/loose": { get: { tags: [], summary: "untagged" } },
        "/orders": { get: { tags: ["orders"], summary: "orders" } },
      },
    }));
    const folders = r.items.filter((i) => i.type === "folder");
    expect(folders.map((f) => [(f.payload as FolderPayload).name, (f.payload as FolderPayload).description])).toEqual([
      ["pets", "Pet things"], ["store", ""], ["orders", ""],
    ]);
    const names = new Map(r.items.map((i) => [i.id, i.type === "collection" ? "collection" : (i.payload as FolderPayload).name]));
    const parent = (summary: string) => names.get(r.items.find((i) => i.type === "request" && (i.payload as RequestPayload).name === summary)!.parentId!);
    expect(["inventory", "list", "untagged", "orders"].map(parent)).toEqual(["store", "pets", "collection", "orders"]);
  });
});

describe("parameters", () => {
  it("fills the URL, query rows, headers and path variables", () => {
    const r = only(api({
      paths: {
        "/users/{user-id}/files/{file.name}": {
          parameters: [
            { name: "user-id", in: "path", required: true, schema: { type: "string", example: "u1" } },
            { name: "limit", in: "query", description: "page size", schema: { default: 20 } },
          ],
          get: {
            parameters: [
              { name: "file.name", in: "path", example: "a.txt" },
              { name: "limit", in: "query", required: true, example: 50 },
              { name: "q", in: "query", required: true, schema: { enum: ["x y", "z"] } },
              { name: "sort", in: "query", schema: { type: "string" } },
              { name: "X-Trace", in: "header", examples: { one: { value: "abc" } } },
              { name: "session", in: "cookie" },
              { name: "weird", in: "body" },
              { $ref: "#/components/parameters/Page" },
            ],
          },
        },
      },
      components: { parameters: { Page: { name: "page", in: "query", required: true, schema: { type: "integer" } } } },
    }));
    expect(r.url).toBe("{{baseUrl}}/users/:user_id/files/:file_name?limit=50&q=x y&page");
    expect(rows(r.params)).toEqual([["limit", "50", true], ["q", "x y", true], ["sort", "", false], ["page", "", true]]);
    expect(r.params[0]!.description).toBe("");
    expect(rows(r.headers)).toEqual([["X-Trace", "abc", false]]);
    expect(rows(r.pathVariables)).toEqual([["user_id", "u1", true], ["file_name", "a.txt", true]]);
  });

  it("leaves out cookie parameters with a warning", () => {
    const r = importOpenApi(api({ paths: { "/a": { get: { parameters: [{ name: "sid", in: "cookie" }] } } } }));
    expect(r.warnings).toEqual(["Cookie parameters were left out (add them as a Cookie header)."]);
  });

  it("keeps an optional query parameter out of the URL and a required one in it", () => {
    const r = only(api({
      paths: { "/s": { get: { parameters: [{ name: "opt", in: "query", example: "o" }, { name: "req", in: "query", required: true, example: "r" }] } } },
    }));
    expect(r.url).toBe("{{baseUrl}}/s?req=r");
    expect(rows(r.params)).toEqual([["opt", "o", false], ["req", "r", true]]);
  });
});

describe("security", () => {
  const schemes = {
    bearer: { type: "http", scheme: "Bearer" },
    basic: { type: "http", scheme: "basic" },
    digest: { type: "http", scheme: "digest" },
    header: { type: "apiKey", in: "header", name: "X-API-Key" },
    query: { type: "apiKey", in: "query", name: "api_key" },
    cookie: { type: "apiKey", in: "cookie", name: "sid" },
    code: { type: "oauth2", flows: { implicit: { authorizationUrl: "https://a/i" }, authorizationCode: { authorizationUrl: "https://a/auth", tokenUrl: "https://a/token", scopes: { read: "", write: "" } } } },
    client: { type: "oauth2", flows: { password: { tokenUrl: "https://a/p" }, clientCredentials: { tokenUrl: "https://a/token", scopes: {} } } },
    password: { type: "oauth2", flows: { password: { tokenUrl: "https://a/p", scopes: { all: "" } } } },
    implicit: { type: "oauth2", flows: { implicit: { authorizationUrl: "https://a/i" } } },
    noflow: { type: "oauth2", flows: {} },
    mutual: { type: "mutualTLS" },
    hoba: { type: "http", scheme: "hoba" },
    typeless: { description: "?" },
  };
  const oauth2 = (fields: Doc) => ({
    type: "oauth2", authUrl: "", accessTokenUrl: "", clientId: "{{clientId}}", clientSecret: "{{clientSecret}}", scope: "", username: "",
    password: "", callbackUrl: "", state: "", clientAuthentication: "header", headerPrefix: "Bearer", addTokenTo: "header", tokenName: "",
    autoRefresh: true, ...fields,
  });

  it.each<[keyof typeof schemes, unknown, unknown[], string[]]>([
    ["bearer", { type: "bearer", token: "{{bearerToken}}" }, [["bearerToken", "", true]], []],
    ["basic", { type: "basic", username: "{{username}}", password: "{{password}}" }, [["username", "", false], ["password", "", true]], []],
    ["digest", {
      type: "digest", username: "{{username}}", password: "{{password}}", realm: "", nonce: "", algorithm: "MD5", qop: "", nc: "", cnonce: "", opaque: "", disableRetry: false,
    }, [["username", "", false], ["password", "", true]], []],
    ["header", { type: "apikey", key: "X-API-Key", value: "{{apiKey}}", in: "header" }, [["apiKey", "", true]], []],
    ["query", { type: "apikey", key: "api_key", value: "{{apiKey}}", in: "query" }, [["apiKey", "", true]], []],
    ["cookie", { type: "none" }, [], ['API keys sent in cookies aren\'t supported ("cookie").']],
    ["code", oauth2({ grantType: "authorization_code", authUrl: "https://a/auth", accessTokenUrl: "https://a/token", scope: "read write", clientSecret: "" }), [["clientId", "", false]], []],
    ["client", oauth2({ grantType: "client_credentials", accessTokenUrl: "https://a/token" }), [["clientId", "", false], ["clientSecret", "", true]], []],
    ["password", oauth2({ grantType: "password", accessTokenUrl: "https://a/p", scope: "all" }), [["clientId", "", false], ["clientSecret", "", true]], []],
    ["implicit", oauth2({ grantType: "authorization_code", authUrl: "https://a/i", clientSecret: "" }), [["clientId", "", false]], ["The OAuth 2.0 implicit flow was imported as authorization code."]],
    ["noflow", { type: "none" }, [], []],
    ["mutual", { type: "none" }, [], ['Security scheme "mutual" (mutualTLS) isn\'t supported.']],
    ["hoba", { type: "none" }, [], ['Security scheme "hoba" (http) isn\'t supported.']],
    ["typeless", { type: "none" }, [], ['Security scheme "typeless" (unknown) isn\'t supported.']],
  ])("the scheme %s as the collection's authorization", (name, auth, vars, warnings) => {
    const r = importOpenApi(api({ security: [{ [name]: [] }], components: { securitySchemes: schemes } }));
    expect(collectionOf(r).auth).toEqual(auth);
    expect(variables(r).slice(1)).toEqual(vars);
    expect(r.warnings).toEqual(warnings);
  });

  it("takes the first declared scheme when the document's security names none", () => {
    for (const security of [undefined, [], [{}]]) {
      const r = importOpenApi(api({ security, components: { securitySchemes: { first: schemes.basic, second: schemes.bearer } } }));
      expect(collectionOf(r).auth.type).toBe("basic");
    }
    const undefinedName = importOpenApi(api({ security: [{}, { missing: [] }], components: { securitySchemes: { first: schemes.basic } } }));
    expect(collectionOf(undefinedName).auth).toEqual({ type: "none" });
  });

  it("gives operations their own authorization only when it differs from the collection's", () => {
    const r = importOpenApi(api({
      security: [{ bearer: [] }],
      components: { securitySchemes: { bearer: schemes.bearer, header: schemes.header, cookie: schemes.cookie } },
      paths: {
        "/inherit": { get: {} },
        "/open": { get: { security: [] } },
        "/open-too": { get: { security: [{}] } },
        "/same": { get: { security: [{ bearer: [] }] } },
        "/key": { get: { security: [{}, { header: [], bearer: [] }] } },
        "/cookie": { get: { security: [{ cookie: [] }] } },
        "/unknown": { get: { security: [{ nowhere: [] }] } },
      },
    }));
    expect(requestsOf(r).map((q) => [q.url.slice(11), q.auth.type])).toEqual([
      ["/inherit", "inherit"], ["/open", "none"], ["/open-too", "none"], ["/same", "inherit"], ["/key", "apikey"], ["/cookie", "inherit"], ["/unknown", "inherit"],
    ]);
    expect(variables(r).map((v) => v[0])).toEqual(["baseUrl", "bearerToken", "apiKey"]);
    expect(r.warnings).toEqual(['API keys sent in cookies aren\'t supported ("cookie").']);
  });
});

describe("request bodies", () => {
  const body = (requestBody: unknown, extra: Doc = {}, parameters: unknown[] = []) =>
    only(api({ paths: { "/b": { post: { requestBody, parameters } } }, ...extra }));

  it("prefers JSON to the other media types, with the example as indented JSON", () => {
    const r = body({ content: { "application/xml": { example: "<a/>" }, "application/vnd.api+json; charset=utf-8": { example: { a: [1] } } } });
    expect(r.body).toMatchObject({ mode: "raw", rawLanguage: "json", raw: '{\n  "a": [\n    1\n  ]\n}' });
    expect(rows(r.headers)).toEqual([["Content-Type", "application/vnd.api+json; charset=utf-8", true]]);
  });

  it.each<[string, unknown, string]>([
    ["a text example as it is", { example: "{ not: json }" }, "{ not: json }"],
    ["an example from the examples map", { examples: { one: { $ref: "#/components/examples/One" } } }, '{\n  "id": 1\n}'],
    ["an example made from the schema", { schema: { $ref: "#/components/schemas/Pet" } }, '{\n  "name": "string",\n  "born": "2024-01-01"\n}'],
    ["nothing to go by", {}, "{}"],
  ])("JSON: %s", (_name, media, raw) => {
    const extra = { components: { examples: { One: { value: { id: 1 } } }, schemas: { Pet: { properties: { name: { type: "string" }, born: { type: "string", format: "date" } } } } } };
    expect(body({ content: { "application/json": media } }, extra).body.raw).toBe(raw);
  });

  it("keeps a Content-Type header the operation already has", () => {
    const r = body({ content: { "application/json": {} } }, {}, [{ name: "content-type", in: "header", required: true, example: "application/json; v=2" }]);
    expect(rows(r.headers)).toEqual([["content-type", "application/json; v=2", true]]);
  });

  it("makes URL-encoded rows from the schema's properties", () => {
    const r = body({
      content: {
        "application/x-www-form-urlencoded": {
          schema: {
            required: ["name"],
            properties: { name: { type: "string", description: "who" }, age: { type: "integer" }, note: {}, avatar: { type: "string", format: "binary" } },
          },
        },
        "multipart/form-data": {},
      },
    });
    expect(r.body.mode).toBe("urlencoded");
    expect(rows(r.body.urlencoded)).toEqual([["name", "string", true], ["age", "0", false], ["note", "", false], ["avatar", "", false]]);
    expect(r.body.urlencoded[0]!.description).toBe("who");
    expect(r.headers).toEqual([]);
  });

  it("makes form-data file rows that need a file chosen", () => {
    const r = body({
      content: {
        "Multipart/Form-Data; boundary=x": {
          schema: { properties: { file: { type: "string", format: "binary" }, data: { type: "string", contentMediaType: "image/png" }, b64: { format: "base64" }, title: { type: "string" } } },
        },
      },
    });
    expect(r.body.formdata.map((f) => [f.key, f.kind, f.value, f.filePath, f.enabled])).toEqual([
      ["file", "file", "", null, true], ["data", "file", "", null, true], ["b64", "file", "", null, true], ["title", "text", "string", null, true],
    ]);
    expect(r.headers).toEqual([]);
  });

  it.each<[string, Doc, Doc]>([
    ["octet-stream as a binary body", { "application/octet-stream": {} }, { mode: "binary", binary: { filePath: null } }],
    ["an image as a binary body", { "image/png": { example: "x" } }, { mode: "binary", binary: { filePath: null } }],
    ["XML as raw XML", { "application/xml": { example: "<pet/>" } }, { mode: "raw", raw: "<pet/>", rawLanguage: "xml" }],
    ["plain text without an example", { "text/plain": { schema: { type: "string" } } }, { mode: "raw", raw: "", rawLanguage: "text" }],
    ["an unknown type with an object example", { "application/x-thing": { example: { a: 1 } } }, { mode: "raw", raw: '{\n  "a": 1\n}', rawLanguage: "json" }],
  ])("%s, with its Content-Type", (_name, content, expected) => {
    const r = body({ content });
    expect(r.body).toMatchObject(expected);
    expect(rows(r.headers)).toEqual([["Content-Type", Object.keys(content)[0]!, true]]);
  });

  it("gives no body without content, and follows a referenced request body", () => {
    expect(body({ description: "nothing" }).body.mode).toBe("none");
    const r = body({ $ref: "#/components/requestBodies/B" }, { components: { requestBodies: { B: { content: { "text/csv": { example: "a,b" } } } } } });
    expect(r.body).toMatchObject({ mode: "raw", raw: "a,b", rawLanguage: "text" });
  });
});
