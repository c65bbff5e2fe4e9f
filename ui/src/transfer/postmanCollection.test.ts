import { describe, expect, it } from "vitest";
import type { ImportedItem, ImportResult } from "./importBuilder";
import { importPostmanCollection, isPostmanCollection } from "./postmanCollection";

const V21 = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";
const V20 = "https://schema.postman.com/json/collection/v2.0.0/collection.json";

function collection(item: unknown[], extra: Record<string, unknown> = {}, schema = V21): Record<string, unknown> {
  return { info: { name: "Fixture", schema }, item, ...extra };
}

const payloads = (result: ImportResult, type?: string) =>
  result.items.filter((i) => !type || i.type === type).map((i) => i.payload as unknown as Record<string, unknown>);
const only = (result: ImportResult, type: string) => payloads(result, type)[0]!;
const rows = (list: unknown) => (list as { key: string; value: string; enabled: boolean }[]).map(({ key, value, enabled }) => ({ key, value, enabled }));

describe("recognising and refusing documents", () => {
  it.each([
    [{ info: { schema: V21 } }, true],
    [{ info: { schema: "https://schema.postman.com/json/collection/v2.0.0/" } }, true],
    [{ info: { _postman_id: "abc" } }, true],
    [{ info: { schema: "https://example.com/json/collection/v2.1.0/" } }, false],
    [{ info: { _postman_id: "" } }, false],
    [{ info: "x" }, false],
    [{ id: "1", name: "old", order: [], folders: [], requests: [] }, true],
    [[], false],
  ])("isPostmanCollection(%j) is %s", (doc, expected) => {
    expect(isPostmanCollection(doc)).toBe(expected);
  });

  it.each([
    ["not JSON {", "The file is not valid JSON."],
    ["[1, 2]", "Not a Postman collection."],
    [{ item: [] }, "Not a Postman collection."],
    [{ info: { name: "v1", schema: "https://schema.getpostman.com/json/collection/v1.0.0/collection.json" } }, "Only Postman Collection v2.0 and v2.1 can be imported (export as v2.1)."],
    [{ info: { schema: "https://schema.getpostman.com/json/collection/v2.2.0/collection.json" } }, "Only Postman Collection v2.0 and v2.1 can be imported (export as v2.1)."],
    [{ id: "1", name: "Old", order: ["r"], folders: [], requests: [{ id: "r", url: "http://x" }] }, "Only Postman Collection v2.0 and v2.1 can be imported (export as v2.1)."],
    [collection([], { variable: [{ key: "k".repeat(1025) }] }), 'Skipped collection "item": variables.0.key Expected at most 1024 characters.'],
  ])("refuses %j with %j", (doc, message) => {
    expect(() => importPostmanCollection(doc)).toThrow(expect.objectContaining({ name: "ImportError", message }));
  });

  it("accepts a collection without a schema, and reads a text", () => {
    const result = importPostmanCollection(JSON.stringify({ info: { name: "  No schema  " }, item: [] }));
    expect(result).toMatchObject({ kind: "collection", name: "No schema", warnings: [] });
    expect(importPostmanCollection({ info: {} }).name).toBe("Imported collection");
  });
});

describe("authorization", () => {
  const params = {
    bearer: { token: "tok" },
    basic: { username: "u", password: "p" },
    apikey: { key: "X-Key", value: "v", in: "query" },
    digest: {
      username: "u", password: "p", realm: "r", nonce: "n", algorithm: "SHA-256-sess", qop: "auth",
      nonceCount: "00000001", clientNonce: "cn", opaque: "op", disableRetryRequest: true,
    },
    oauth2: {
      grant_type: "client_credentials", authUrl: "https://a/auth", accessTokenUrl: "https://a/token", clientId: "id",
      clientSecret: "s", scope: "read", username: "u", password: "p", redirect_uri: "https://cb", state: "st",
      client_authentication: "body", headerPrefix: "", addTokenTo: "queryParams", tokenName: "t",
    },
  };
  const asList = (o: Record<string, unknown>) => Object.entries(o).map(([key, value]) => ({ key, value, type: "string" }));
  const requests = (form: "object" | "list") =>
    Object.entries(params).map(([type, p]) => ({
      name: type,
      request: { method: "GET", url: "https://api.test/", auth: { type, [type]: form === "object" ? p : asList(p) } },
    }));

  it("gives the same records for v2.0 object parameters and v2.1 list parameters", () => {
    const v20 = payloads(importPostmanCollection(collection(requests("object"), {}, V20)), "request").map((p) => p.auth);
    const v21 = payloads(importPostmanCollection(collection(requests("list"))), "request").map((p) => p.auth);
    expect(v21).toEqual(v20);
    expect(v21).toEqual([
      { type: "bearer", token: "tok" },
      { type: "basic", username: "u", password: "p" },
      { type: "apikey", key: "X-Key", value: "v", in: "query" },
      {
        type: "digest", username: "u", password: "p", realm: "r", nonce: "n", algorithm: "SHA-256-sess", qop: "auth",
        nc: "00000001", cnonce: "cn", opaque: "op", disableRetry: true,
      },
      {
        type: "oauth2", grantType: "client_credentials", authUrl: "https://a/auth", accessTokenUrl: "https://a/token",
        clientId: "id", clientSecret: "s", scope: "read", username: "u", password: "p", callbackUrl: "https://cb",
        state: "st", clientAuthentication: "body", headerPrefix: "", addTokenTo: "query", tokenName: "t", autoRefresh: true,
      },
    ]);
  });

  it.each([
    [{ type: "digest", digest: [{ key: "nc", value: "2" }, { key: "algorithm", value: "md5" }] }, { nc: "2", algorithm: "MD5", disableRetry: false }, []],
    [{ type: "apikey", apikey: [{ key: "in", value: "header" }, { key: "in", value: "query" }] }, { in: "query" }, []],
    [{ type: "oauth2", oauth2: {} }, { grantType: "authorization_code", headerPrefix: "Bearer", addTokenTo: "header" }, []],
    [{ type: "oauth2", oauth2: { grant_type: "authorization_code_with_pkce" } }, { grantType: "authorization_code_pkce" }, []],
    [{ type: "oauth2", oauth2: { grant_type: "password_credentials" } }, { grantType: "password" }, []],
    [{ type: "oauth2", oauth2: { grant_type: "implicit" } }, { grantType: "authorization_code" }, ['OAuth 2.0 grant "implicit" isn\'t supported; imported as authorization code.']],
    [{ type: "oauth1", oauth1: {} }, { type: "none" }, ['Auth type "oauth1" isn\'t supported; those requests were imported with no auth.']],
    [{ type: "noauth" }, { type: "none" }, []],
    [{ type: "inherit" }, { type: "inherit" }, []],
    [undefined, { type: "inherit" }, []],
    ["bearer", { type: "inherit" }, []],
  ])("maps request auth %j", (auth, expected, warnings) => {
    const result = importPostmanCollection(collection([{ name: "r", request: { url: "https://x/", auth } }]));
    expect(only(result, "request").auth).toMatchObject(expected);
    expect(result.warnings).toEqual(warnings);
  });

  it.each([
    [{ type: "inherit" }, { type: "none" }],
    [undefined, { type: "none" }],
    [{ type: "bearer", bearer: [{ key: "token", value: "{{token}}" }] }, { type: "bearer", token: "{{token}}" }],
  ])("maps collection auth %j", (auth, expected) => {
    expect(only(importPostmanCollection(collection([], { auth })), "collection").auth).toEqual(expected);
  });
});

describe("folders", () => {
  it("keeps eight nested folders and flattens the ninth into the eighth, warning once", () => {
    let entries: unknown[] = [{ name: "deepest request", request: "https://deep.test/" }];
    for (let level = 9; level >= 1; level--) {
      entries = [{ name: `L${level}`, item: [...entries, { name: `L${level} request`, request: "https://x.test/" }] }];
    }
    entries.push({ name: "again", item: [{ name: "A", item: [{ name: "B", item: [{ name: "C", item: [{ name: "D", item: [{ name: "E", item: [{ name: "F", item: [{ name: "G", item: [{ name: "H", item: [{ name: "I", item: [] }] }] }] }] }] }] }] }] }] });
    const result = importPostmanCollection(collection(entries));
    const byId = new Map(result.items.map((i) => [i.id, i]));
    const nameOf = (i: ImportedItem | undefined) => (i?.payload as { name: string } | undefined)?.name;
    const folders = result.items.filter((i) => i.type === "folder").map(nameOf);
    expect(folders).toEqual(["L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "again", "A", "B", "C", "D", "E", "F", "G"]);
    const parentOf = (name: string) => nameOf(byId.get(result.items.find((i) => nameOf(i) === name)!.parentId!));
    expect(["deepest request", "L9 request", "L8 request"].map(parentOf)).toEqual(["L8", "L8", "L8"]);
    expect(result.warnings).toEqual(["Folders nested more than 8 deep were flattened into their parent."]);
    // Document order is kept in the keys: L8's children are the flattened ones first, then its own request.
    const l8 = result.items.find((i) => nameOf(i) === "L8")!;
    expect(result.items.filter((i) => i.parentId === l8.id).map((i) => [nameOf(i), i.sortKey])).toEqual([
      ["deepest request", "a0"],
      ["L9 request", "a1"],
      ["L8 request", "a2"],
    ]);
  });

  it("drops a refused folder with its contents, ignores non-objects and entries without a request", () => {
    const result = importPostmanCollection(
      collection([
        7,
        { name: "just a name" },
        { name: "   ", item: [{ name: "kept", request: "https://k/" }] },
        { name: "Bad", description: "d".repeat(20_000), auth: { type: "basic", basic: { username: "u".repeat(10_001) } }, item: [{ name: "gone", request: "https://g/" }] },
      ]),
    );
    expect(payloads(result).map((p) => p.name)).toEqual(["Fixture", "Folder", "kept"]);
    expect(result.warnings).toEqual(['Skipped folder "Bad": auth.username Expected at most 10000 characters.']);
  });
});

describe("requests", () => {
  it("maps URL, rows, method and description", () => {
    const result = importPostmanCollection(
      collection([
        {
          name: "Get user",
          request: {
            method: "patch",
            description: { content: "Gets **one** user", type: "text/markdown" },
            header: [{ key: "Accept", value: "application/json", description: "what we read" }, { key: "X-Off", value: 1, disabled: true }],
            url: {
              protocol: "https", host: ["api", "example", "com"], port: "8443", path: ["users", ":id", "posts"],
              query: [{ key: "page", value: "2" }, { key: "flag", value: null }, { key: "off", value: "x", disabled: true }],
              variable: [{ key: "id", value: "42" }, { key: "unused", value: "1" }],
            },
          },
        },
        { request: { method: "GET", url: "https://x.test/a?b=1&c" } },
        { name: "plain", request: "https://plain.test/:p" },
        { name: "dav", request: { method: "PROPFIND", url: "https://dav/" } },
        { name: "dav2", request: { method: "COPY", url: "https://dav/" } },
        { name: "dav3", request: { method: "PROPFIND", url: "https://dav/" } },
      ]),
    );
    const [user, unnamed, plain, dav, , dav3] = payloads(result, "request");
    expect(user).toMatchObject({
      name: "Get user",
      method: "PATCH",
      description: "Gets **one** user",
      url: "https://api.example.com:8443/users/:id/posts?page=2&flag",
    });
    expect(rows(user!.params)).toEqual([
      { key: "page", value: "2", enabled: true },
      { key: "flag", value: "", enabled: true },
      { key: "off", value: "x", enabled: false },
    ]);
    expect(rows(user!.pathVariables)).toEqual([{ key: "id", value: "42", enabled: true }]);
    expect(user!.headers).toEqual([
      { id: expect.any(String), key: "Accept", value: "application/json", description: "what we read", enabled: true },
      { id: expect.any(String), key: "X-Off", value: "1", description: "", enabled: false },
    ]);
    expect(unnamed).toMatchObject({ name: "GET https://x.test/a?b=1&c", url: "https://x.test/a?b=1&c" });
    expect(rows(unnamed!.params)).toEqual([{ key: "b", value: "1", enabled: true }, { key: "c", value: "", enabled: true }]);
    expect(plain).toMatchObject({ method: "GET", url: "https://plain.test/:p", auth: { type: "inherit" } });
    expect(rows(plain!.pathVariables)).toEqual([{ key: "p", value: "", enabled: true }]);
    expect([dav!.method, dav3!.method]).toEqual(["GET", "GET"]);
    expect(result.warnings).toEqual([
      "Method PROPFIND isn't supported; those requests were imported as GET.",
      "Method COPY isn't supported; those requests were imported as GET.",
    ]);
  });

  it("skips a request whose header description is too long, with its examples", () => {
    const result = importPostmanCollection(
      collection([
        {
          name: "Too long",
          request: { url: "https://x/", header: [{ key: "A", value: "1", description: "x".repeat(1025) }] },
          response: [{ name: "ok", code: 200 }],
        },
        { name: "Fine", request: "https://y/" },
      ]),
    );
    expect(result.items.map((i) => i.type)).toEqual(["collection", "request"]);
    expect(result.warnings).toEqual(['Skipped request "Too long": headers.0.description Expected at most 1024 characters.']);
  });
});

describe("bodies", () => {
  const bodyOf = (body: unknown, header: unknown[] = []) =>
    only(importPostmanCollection(collection([{ name: "b", request: { method: "POST", url: "https://x/", header, body } }])), "request").body;
  const warningsOf = (body: unknown) =>
    importPostmanCollection(collection([{ name: "b", request: { method: "POST", url: "https://x/", body } }])).warnings;

  it.each([
    ["absent", undefined, [], { mode: "none" }],
    ["unknown mode", { mode: "weird", raw: "x" }, [], { mode: "none", raw: "" }],
    ["raw with declared language", { mode: "raw", raw: "<a/>", options: { raw: { language: "XML" } } }, [], { mode: "raw", raw: "<a/>", rawLanguage: "xml" }],
    ["raw by content type", { mode: "raw", raw: "{}" }, [{ key: "content-type", value: "text/html; charset=utf-8" }], { mode: "raw", rawLanguage: "html" }],
    ["raw by enabled content type only", { mode: "raw", raw: "x" }, [{ key: "Content-Type", value: "application/xml", disabled: true }, { key: "Content-Type", value: "text/csv" }], { rawLanguage: "text" }],
    ["raw by content type javascript", { mode: "raw", raw: "x" }, [{ key: "Content-Type", value: "application/javascript" }], { rawLanguage: "javascript" }],
    ["raw JSON by content", { mode: "raw", raw: ' [1, {"a": 2}] ' }, [], { rawLanguage: "json" }],
    ["raw that only looks like JSON", { mode: "raw", raw: "{ not json" }, [], { rawLanguage: "text" }],
    ["raw number", { mode: "raw", raw: 5 }, [], { raw: "5", rawLanguage: "text" }],
    ["urlencoded", { mode: "urlencoded", urlencoded: [{ key: "a", value: "1" }, { key: "b", value: "2", disabled: true }] }, [], { mode: "urlencoded" }],
    ["file", { mode: "file", file: { src: "/home/u/x.bin" } }, [], { mode: "binary", binary: { filePath: null } }],
  ])("%s", (_name, body, header, expected) => {
    expect(bodyOf(body, header)).toMatchObject(expected);
  });

  it("maps form-data rows, dropping file paths", () => {
    const body = bodyOf({
      mode: "formdata",
      formdata: [
        { key: "name", value: "Ann", type: "text", contentType: "text/plain" },
        { key: "avatar", src: "/tmp/a.png", value: "ignored", type: "file", disabled: true },
      ],
    }) as { mode: string; formdata: unknown[] };
    expect(body.mode).toBe("formdata");
    expect(body.formdata).toEqual([
      { id: expect.any(String), key: "name", value: "Ann", description: "", enabled: true, kind: "text", filePath: null, contentType: "text/plain" },
      { id: expect.any(String), key: "avatar", value: "", description: "", enabled: false, kind: "file", filePath: null, contentType: "" },
    ]);
    expect(warningsOf({ mode: "formdata", formdata: [{ key: "f", type: "file" }, { key: "g", type: "file" }] })).toEqual([
      "File fields in form-data bodies need their files chosen again.",
    ]);
    expect(warningsOf({ mode: "file" })).toEqual(["Binary (file) bodies need their files chosen again."]);
  });

  it.each([
    ["parsed variables", '{"id": 1}', { id: 1 }],
    ["unparsable variables kept as text", "{id: 1", "{id: 1"],
    ["empty variables", "", {}],
    ["absent variables", undefined, {}],
  ])("turns GraphQL into raw JSON: %s", (_name, variables, expected) => {
    const body = bodyOf({ mode: "graphql", graphql: { query: "{ me { id } }", variables } }) as { mode: string; rawLanguage: string; raw: string };
    expect(body).toMatchObject({ mode: "raw", rawLanguage: "json" });
    expect(body.raw).toBe(JSON.stringify({ query: "{ me { id } }", variables: expected }, null, 2));
    expect(warningsOf({ mode: "graphql", graphql: {} })).toEqual(["GraphQL bodies were imported as raw JSON ({ query, variables })."]);
  });
});

describe("examples", () => {
  it("imports saved responses with valid codes and skips the others", () => {
    const result = importPostmanCollection(
      collection([
        {
          name: "List",
          request: { method: "GET", url: "https://x/list", header: [{ key: "Accept", value: "*/*" }] },
          response: [
            { name: "OK", code: 200, status: "OK", header: [{ key: "Content-Type", value: "application/json" }, "junk"], body: '{"a":1}', responseTime: 12 },
            { code: "201", originalRequest: { method: "POST", url: "https://x/other", body: { mode: "raw", raw: "hi" } }, responseTime: 1.5 },
            { name: "Zero", code: 0 },
            { name: "Words", code: "abc" },
            { name: "Too big", code: 600 },
            { name: "None" },
          ],
        },
      ]),
    );
    const examples = payloads(result, "example");
    expect(examples).toEqual([
      {
        schemaVersion: 1,
        name: "OK",
        request: { method: "GET", url: "https://x/list", headers: [expect.objectContaining({ key: "Accept", value: "*/*" })], body: expect.objectContaining({ mode: "none" }) },
        response: { status: 200, statusText: "OK", headers: [{ key: "Content-Type", value: "application/json" }], body: '{"a":1}', bodyEncoding: "utf8", responseTimeMs: 12 },
      },
      expect.objectContaining({
        name: "Example",
        request: expect.objectContaining({ method: "POST", url: "https://x/other", body: expect.objectContaining({ mode: "raw", raw: "hi", rawLanguage: "text" }) }),
        response: expect.objectContaining({ status: 201, statusText: "", responseTimeMs: null }),
      }),
    ]);
    expect(result.warnings).toEqual(
      ["Zero", "Words", "Too big", "None"].map((n) => `Examples without a valid status code were skipped ("${n}").`),
    );
  });
});

describe("variables and scripts", () => {
  it("maps collection variables with secrets, disabled rows and the id fallback", () => {
    const result = importPostmanCollection(
      collection([], {
        variable: [
          { key: "base", value: "https://api.test", description: { content: "the host" } },
          { id: "legacy", value: 3 },
          { key: "token", value: "s3cret", type: "secret" },
          { key: "off", value: "x", disabled: true },
          "junk",
        ],
      }),
    );
    expect(only(result, "collection").variables).toEqual([
      { id: expect.any(String), key: "base", value: "https://api.test", description: "the host", enabled: true, secret: false },
      { id: expect.any(String), key: "legacy", value: "3", description: "", enabled: true, secret: false },
      { id: expect.any(String), key: "token", value: "s3cret", description: "", enabled: true, secret: true },
      { id: expect.any(String), key: "off", value: "x", description: "", enabled: false, secret: false },
    ]);
  });

  it("takes the last enabled, non-blank script of each kind", () => {
    const event = [
      { listen: "prerequest", script: { exec: ["first"] } },
      { listen: "prerequest", script: { exec: ["pm.environment.set('a', 1);", "console.log(pm.request.url);"] } },
      { listen: "prerequest", script: { exec: ["   "] } },
      { listen: "test", script: { exec: "pm.test('ok', () => {});" } },
      { listen: "test", disabled: true, script: { exec: "disabled" } },
      { listen: "other", script: { exec: "ignored" } },
    ];
    const result = importPostmanCollection(collection([{ name: "r", event, request: "https://x/" }], { event }));
    const scripts = { preRequest: "pm.environment.set('a', 1);\nconsole.log(pm.request.url);", postResponse: "pm.test('ok', () => {});" };
    expect(only(result, "collection").scripts).toEqual(scripts);
    expect(only(result, "request").scripts).toEqual(scripts);
  });
});

describe("a collection shaped like the ones people share", () => {
  // A typical exported API collection: collection-level bearer auth that requests inherit,
  // a folder with its own API key, collection and request scripts, variables and saved responses.
  const shared = {
    info: { _postman_id: "7d3f0c52-1111-4f3a-9f0e-0a1b2c3d4e5f", name: "Acme Store API", description: "Public endpoints of the Acme store.", schema: V21 },
    auth: { type: "bearer", bearer: [{ key: "token", value: "{{accessToken}}", type: "string" }] },
    event: [
      { listen: "prerequest", script: { type: "text/javascript", exec: ["pm.request.headers.add({ key: 'X-Client', value: 'docs' });"] } },
      { listen: "test", script: { type: "text/javascript", exec: [""] } },
    ],
    variable: [{ key: "baseUrl", value: "https://api.acme.test/v1", type: "string" }],
    item: [
      {
        name: "Products",
        description: "Browse the catalogue.",
        item: [
          {
            name: "List products",
            event: [{ listen: "test", script: { exec: ["pm.test('200', () => pm.response.to.have.status(200));", "const items = pm.response.json();"] } }],
            request: {
              method: "GET",
              header: [],
              url: { raw: "{{baseUrl}}/products?limit=20", host: ["{{baseUrl}}"], path: ["products"], query: [{ key: "limit", value: "20" }] },
            },
            response: [
              {
                name: "A page of products",
                originalRequest: { method: "GET", header: [], url: { raw: "{{baseUrl}}/products?limit=20", host: ["{{baseUrl}}"], path: ["products"], query: [{ key: "limit", value: "20" }] } },
                status: "OK",
                code: 200,
                _postman_previewlanguage: "json",
                header: [{ key: "Content-Type", value: "application/json" }],
                cookie: [],
                body: '[{"id": 1, "name": "Anvil"}]',
              },
            ],
          },
          {
            name: "Get product",
            request: {
              method: "GET",
              header: [],
              url: { raw: "{{baseUrl}}/products/:productId", host: ["{{baseUrl}}"], path: ["products", ":productId"], variable: [{ key: "productId", value: "1", description: "The product's id" }] },
            },
            response: [],
          },
        ],
      },
      {
        name: "Admin",
        auth: { type: "apikey", apikey: [{ key: "key", value: "X-Admin-Key" }, { key: "value", value: "{{adminKey}}" }, { key: "in", value: "header" }] },
        item: [
          {
            name: "Create product",
            request: {
              method: "POST",
              header: [{ key: "Content-Type", value: "application/json" }],
              body: { mode: "raw", raw: '{\n  "name": "Rocket"\n}', options: { raw: { language: "json" } } },
              url: "{{baseUrl}}/products",
            },
            response: [{ name: "Created", status: "Created", code: 201, header: [], body: '{"id": 2}' }],
          },
        ],
      },
    ],
  };

  it("imports folders, inherited auth, scripts and saved responses in order", () => {
    const result = importPostmanCollection(JSON.stringify(shared, null, 2));
    expect(result.name).toBe("Acme Store API");
    expect(result.warnings).toEqual([]);
    const summary = result.items.map((i) => {
      const p = i.payload as { name: string; auth?: { type: string } };
      return [i.type, p.name, p.auth?.type ?? "-", i.sortKey];
    });
    expect(summary).toEqual([
      ["collection", "Acme Store API", "bearer", "a0"],
      ["folder", "Products", "inherit", "a0"],
      ["request", "List products", "inherit", "a0"],
      ["example", "A page of products", "-", "a0"],
      ["request", "Get product", "inherit", "a1"],
      ["folder", "Admin", "apikey", "a1"],
      ["request", "Create product", "inherit", "a0"],
      ["example", "Created", "-", "a0"],
    ]);
    const [collectionItem, products, list, example] = result.items;
    expect(products!.parentId).toBe(collectionItem!.id);
    expect(list!.parentId).toBe(products!.id);
    expect(example!.parentId).toBe(list!.id);
    const p = payloads(result);
    expect(p[0]).toMatchObject({
      description: "Public endpoints of the Acme store.",
      auth: { type: "bearer", token: "{{accessToken}}" },
      scripts: { preRequest: "pm.request.headers.add({ key: 'X-Client', value: 'docs' });", postResponse: "" },
    });
    expect(p[2]).toMatchObject({ url: "{{baseUrl}}/products?limit=20", scripts: { postResponse: expect.stringContaining("pm.response.json()") } });
    expect(rows(p[4]!.pathVariables)).toEqual([{ key: "productId", value: "1", enabled: true }]);
    expect(p[6]).toMatchObject({ body: { mode: "raw", rawLanguage: "json", raw: '{\n  "name": "Rocket"\n}' } });
    expect(p[7]).toMatchObject({ response: { status: 201, statusText: "Created", body: '{"id": 2}' } });
  });
});
