import { describe, expect, it } from "vitest";
import type { ItemType } from "../shared/records/enums";
import { parsePayload, type ItemPayload } from "../shared/records/payloadSchemas";
import type { ExportItem } from "./nativeExport";
import { importPostmanCollection } from "./postmanCollection";
import { importPostmanEnvironment } from "./postmanEnvironment";
import {
  exportPostmanCollection,
  exportPostmanEnvironment,
  POSTMAN_SCHEMA_URL,
  toPostmanAuth,
  toPostmanBody,
  toPostmanUrl,
} from "./postmanExport";
import type { ImportResult } from "./importBuilder";

const item = (type: ItemType, id: string, parentId: string | null, sortKey: string, payload: Record<string, unknown>): ExportItem<ItemPayload> => ({
  id,
  type,
  parentId,
  sortKey,
  payload: parsePayload(type, payload),
});
const row = (key: string, value: string, extra: Record<string, unknown> = {}) => ({ id: `r-${key}`, key, value, ...extra });

describe("URLs", () => {
  const id = row("id", "7");
  it.each([
    [
      "a variable base, a path variable and a query",
      "{{baseUrl}}/users/:id?page=2",
      [row("page", "2")],
      [id],
      {
        raw: "{{baseUrl}}/users/:id?page=2",
        host: ["{{baseUrl}}"],
        path: ["users", ":id"],
        query: [{ key: "page", value: "2" }],
        variable: [{ key: "id", value: "7" }],
      },
    ],
    [
      "a scheme, a host name, a port and a path",
      "https://api.example.com:8080/v1/items#top",
      [],
      [],
      { raw: "https://api.example.com:8080/v1/items#top", protocol: "https", host: ["api", "example", "com"], port: "8080", path: ["v1", "items"] },
    ],
    ["a port after a variable stays in the host", "{{host}}:8080/x", [], [], { raw: "{{host}}:8080/x", host: ["{{host}}:8080"], path: ["x"] }],
    ["a host alone", "http://localhost", [], [], { raw: "http://localhost", protocol: "http", host: ["localhost"] }],
    ["a slash with nothing after it gives no path", "http://a.b/", [], [], { raw: "http://a.b/", protocol: "http", host: ["a", "b"] }],
    ["a colon without digits is not a port", "http://a:b/c", [], [], { raw: "http://a:b/c", protocol: "http", host: ["a:b"], path: ["c"] }],
    ["disabled query rows are marked", "x?a=1", [row("a", "1", { enabled: false, description: "note" })], [], {
      raw: "x?a=1",
      host: ["x"],
      query: [{ key: "a", value: "1", description: "note", disabled: true }],
    }],
    ["an empty URL", "", [], [], { raw: "", host: [""] }],
  ])("%s", (_case, url, query, variables, expected) => {
    const rows = (list: typeof query) => list.map((r) => ({ description: "", enabled: true, ...r }));
    const result = toPostmanUrl(url, rows(query), rows(variables));
    expect(result).toEqual(expected);
    expect(Object.keys(result)).toEqual(Object.keys(expected));
  });
});

describe("bodies", () => {
  const body = (value: Record<string, unknown>) => parsePayload("request", { body: value }).body;
  it.each([
    ["none, even with text left from another mode", { mode: "none", raw: "left over" }, undefined],
    ["raw", { mode: "raw", raw: "<a/>", rawLanguage: "xml" }, { mode: "raw", raw: "<a/>", options: { raw: { language: "xml" } } }],
    ["urlencoded", { mode: "urlencoded", urlencoded: [row("a", "1"), row("b", "2", { enabled: false })] }, {
      mode: "urlencoded",
      urlencoded: [{ key: "a", value: "1" }, { key: "b", value: "2", disabled: true }],
    }],
    [
      "formdata",
      {
        mode: "formdata",
        formdata: [
          row("text", "v", { contentType: "text/plain", description: "d" }),
          row("file", "ignored", { kind: "file", filePath: "/tmp/a.png", enabled: false }),
          row("unpicked", "", { kind: "file" }),
        ],
      },
      {
        mode: "formdata",
        formdata: [
          { key: "text", type: "text", value: "v", contentType: "text/plain", description: "d" },
          { key: "file", type: "file", src: "/tmp/a.png", disabled: true },
          { key: "unpicked", type: "file", src: "" },
        ],
      },
    ],
    ["binary with a file", { mode: "binary", binary: { filePath: "/tmp/b.bin" } }, { mode: "file", file: { src: "/tmp/b.bin" } }],
    ["binary without a file", { mode: "binary" }, { mode: "file", file: { src: "" } }],
  ])("%s", (_case, value, expected) => {
    const result = toPostmanBody(body(value));
    expect(result).toEqual(expected);
    if (expected) expect(JSON.stringify(result)).toBe(JSON.stringify(expected));
  });
});

describe("authorization", () => {
  const auth = (value: Record<string, unknown>) => parsePayload("request", { auth: value }).auth;
  const entries = (list: [string, unknown][]) => list.map(([key, value]) => ({ key, value, type: typeof value === "boolean" ? "boolean" : "string" }));

  it.each([
    ["inherit", { type: "inherit" }, undefined],
    ["none", { type: "none" }, { type: "noauth" }],
    ["bearer", { type: "bearer", token: "t" }, { type: "bearer", bearer: entries([["token", "t"]]) }],
    ["basic", { type: "basic", username: "u", password: "p" }, { type: "basic", basic: entries([["username", "u"], ["password", "p"]]) }],
    ["apikey", { type: "apikey", key: "k", value: "v", in: "query" }, { type: "apikey", apikey: entries([["key", "k"], ["value", "v"], ["in", "query"]]) }],
    [
      "digest, with the nonce count under both names",
      { type: "digest", username: "u", password: "p", realm: "r", nonce: "n", algorithm: "SHA-256", qop: "auth", nc: "00000002", cnonce: "c", opaque: "o", disableRetry: true },
      {
        type: "digest",
        digest: entries([
          ["username", "u"], ["password", "p"], ["realm", "r"], ["nonce", "n"], ["algorithm", "SHA-256"], ["qop", "auth"],
          ["nc", "00000002"], ["nonceCount", "00000002"], ["clientNonce", "c"], ["opaque", "o"], ["disableRetryRequest", true],
        ]),
      },
    ],
    [
      "oauth2, without automatic refresh",
      {
        type: "oauth2", grantType: "authorization_code_pkce", authUrl: "https://a/auth", accessTokenUrl: "https://a/token", clientId: "id",
        clientSecret: "s", scope: "read", username: "u", password: "p", callbackUrl: "https://cb", state: "st",
        clientAuthentication: "body", headerPrefix: "Token", addTokenTo: "query", tokenName: "n", autoRefresh: false,
      },
      {
        type: "oauth2",
        oauth2: entries([
          ["grant_type", "authorization_code_with_pkce"], ["authUrl", "https://a/auth"], ["accessTokenUrl", "https://a/token"],
          ["clientId", "id"], ["clientSecret", "s"], ["scope", "read"], ["username", "u"], ["password", "p"],
          ["redirect_uri", "https://cb"], ["state", "st"], ["client_authentication", "body"], ["headerPrefix", "Token"],
          ["addTokenTo", "queryParams"], ["tokenName", "n"],
        ]),
      },
    ],
  ])("%s", (_case, value, expected) => {
    expect(toPostmanAuth(auth(value))).toEqual(expected);
  });

  it.each([
    ["authorization_code", "authorization_code"],
    ["client_credentials", "client_credentials"],
    ["password", "password_credentials"],
  ])("grant %s is written as %s", (grantType, written) => {
    const result = toPostmanAuth(auth({ type: "oauth2", grantType })) as { oauth2: { key: string; value: unknown }[] };
    expect(result.oauth2.find((e) => e.key === "grant_type")?.value).toBe(written);
    expect(result.oauth2.find((e) => e.key === "addTokenTo")?.value).toBe("header");
  });
});

// A small collection, listed out of order: the document follows the sort keys.
const COLLECTION = "0190e000-0000-7000-8000-000000000001";
const fixture = [
  item("request", "req-2", COLLECTION, "a2", { name: "Second", method: "DELETE", url: "https://x.test/2" }),
  item("collection", COLLECTION, null, "a0", {
    name: "Shop",
    description: "The shop API",
    auth: { type: "bearer", token: "{{token}}" },
    variables: [
      { id: "v1", key: "token", value: "s3cret", secret: true },
      { id: "v2", key: "old", value: "x", enabled: false, description: "unused" },
    ],
    scripts: { preRequest: "vl.variables.set('t', Date.now());", postResponse: "  " },
  }),
  item("folder", "folder-1", COLLECTION, "a1", { name: "Orders", auth: { type: "none" }, scripts: { postResponse: "vl.test('ok', () => {});\nconsole.log(obj.vl);" } }),
  item("request", "req-1", "folder-1", "a0", {
    name: "Get order",
    description: "One order",
    method: "GET",
    url: "{{baseUrl}}/orders/:id?expand=1",
    params: [row("expand", "1")],
    pathVariables: [row("id", "42")],
    headers: [row("Accept", "application/json"), row("X-Debug", "1", { enabled: false, description: "for tracing" })],
  }),
  item("example", "ex-2", "req-1", "a1", {
    name: "Image",
    request: { method: "GET", url: "{{baseUrl}}/orders/42" },
    response: { status: 200, statusText: "OK", body: "iVBORw0KGgo=", bodyEncoding: "base64" },
  }),
  item("example", "ex-1", "req-1", "a0", {
    name: "Found",
    request: { method: "GET", url: "{{baseUrl}}/orders/42?expand=1", headers: [row("Accept", "application/json")], body: { mode: "raw", raw: "{}" } },
    response: { status: 200, statusText: "OK", headers: [{ key: "Content-Type", value: "application/json" }], body: '{"id":42}', responseTimeMs: 12 },
  }),
  item("environment", "env-1", null, "a1", { name: "Elsewhere" }),
];

describe("collection documents", () => {
  it("writes the collection, its folders, requests and examples in sort-key order", () => {
    expect(exportPostmanCollection(fixture, COLLECTION)).toMatchInlineSnapshot(`
      {
        "auth": {
          "bearer": [
            {
              "key": "token",
              "type": "string",
              "value": "{{token}}",
            },
          ],
          "type": "bearer",
        },
        "event": [
          {
            "listen": "prerequest",
            "script": {
              "exec": [
                "pm.variables.set('t', Date.now());",
              ],
              "type": "text/javascript",
            },
          },
        ],
        "info": {
          "_postman_id": "0190e000-0000-7000-8000-000000000001",
          "description": "The shop API",
          "name": "Shop",
          "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json",
        },
        "item": [
          {
            "auth": {
              "type": "noauth",
            },
            "event": [
              {
                "listen": "test",
                "script": {
                  "exec": [
                    "pm.test('ok', () => {});",
                    "console.log(obj.vl);",
                  ],
                  "type": "text/javascript",
                },
              },
            ],
            "item": [
              {
                "name": "Get order",
                "request": {
                  "description": "One order",
                  "header": [
                    {
                      "key": "Accept",
                      "value": "application/json",
                    },
                    {
                      "description": "for tracing",
                      "disabled": true,
                      "key": "X-Debug",
                      "value": "1",
                    },
                  ],
                  "method": "GET",
                  "url": {
                    "host": [
                      "{{baseUrl}}",
                    ],
                    "path": [
                      "orders",
                      ":id",
                    ],
                    "query": [
                      {
                        "key": "expand",
                        "value": "1",
                      },
                    ],
                    "raw": "{{baseUrl}}/orders/:id?expand=1",
                    "variable": [
                      {
                        "key": "id",
                        "value": "42",
                      },
                    ],
                  },
                },
                "response": [
                  {
                    "body": "{"id":42}",
                    "code": 200,
                    "header": [
                      {
                        "key": "Content-Type",
                        "value": "application/json",
                      },
                    ],
                    "name": "Found",
                    "originalRequest": {
                      "body": {
                        "mode": "raw",
                        "options": {
                          "raw": {
                            "language": "json",
                          },
                        },
                        "raw": "{}",
                      },
                      "header": [
                        {
                          "key": "Accept",
                          "value": "application/json",
                        },
                      ],
                      "method": "GET",
                      "url": {
                        "host": [
                          "{{baseUrl}}",
                        ],
                        "path": [
                          "orders",
                          "42",
                        ],
                        "raw": "{{baseUrl}}/orders/42?expand=1",
                      },
                    },
                    "responseTime": 12,
                    "status": "OK",
                  },
                  {
                    "body": "",
                    "code": 200,
                    "header": [],
                    "name": "Image",
                    "originalRequest": {
                      "header": [],
                      "method": "GET",
                      "url": {
                        "host": [
                          "{{baseUrl}}",
                        ],
                        "path": [
                          "orders",
                          "42",
                        ],
                        "raw": "{{baseUrl}}/orders/42",
                      },
                    },
                    "status": "OK",
                  },
                ],
              },
            ],
            "name": "Orders",
          },
          {
            "name": "Second",
            "request": {
              "header": [],
              "method": "DELETE",
              "url": {
                "host": [
                  "x",
                  "test",
                ],
                "path": [
                  "2",
                ],
                "protocol": "https",
                "raw": "https://x.test/2",
              },
            },
            "response": [],
          },
        ],
        "variable": [
          {
            "key": "token",
            "type": "secret",
            "value": "s3cret",
          },
          {
            "description": "unused",
            "disabled": true,
            "key": "old",
            "type": "string",
            "value": "x",
          },
        ],
      }
    `);
  });

  it("writes the keys in the format's order", () => {
    const document = exportPostmanCollection(fixture, COLLECTION);
    const keysAt = (...path: (string | number)[]) =>
      Object.keys(path.reduce<unknown>((value, key) => (value as Record<string | number, unknown>)[key], document) as object);
    expect(keysAt()).toEqual(["info", "item", "auth", "event", "variable"]);
    expect(keysAt("info")).toEqual(["_postman_id", "name", "description", "schema"]);
    expect(keysAt("item", 0)).toEqual(["name", "item", "auth", "event"]);
    expect(keysAt("item", 0, "item", 0)).toEqual(["name", "request", "response"]);
    expect(keysAt("item", 0, "item", 0, "request")).toEqual(["method", "header", "url", "description"]);
    expect(keysAt("item", 0, "item", 0, "response", 0)).toEqual(["name", "originalRequest", "status", "code", "header", "body", "responseTime"]);
    expect(keysAt("variable", 1)).toEqual(["key", "value", "type", "description", "disabled"]);
  });

  it("leaves out empty parts: no auth for inherit, no events for blank scripts, an empty variable list", () => {
    const bare = [
      item("collection", "c", null, "a0", { name: "Bare" }),
      item("request", "r", "c", "a0", { name: "R", url: "u", body: { mode: "raw", raw: "kept", rawLanguage: "text" } }),
    ];
    expect(exportPostmanCollection(bare, "c")).toEqual({
      info: { _postman_id: "c", name: "Bare", schema: POSTMAN_SCHEMA_URL },
      item: [
        {
          name: "R",
          request: { method: "GET", header: [], body: { mode: "raw", raw: "kept", options: { raw: { language: "text" } } }, url: { raw: "u", host: ["u"] } },
          response: [],
        },
      ],
      auth: { type: "noauth" },
      variable: [],
    });
  });

  it.each([
    ["an id that is not there", "missing"],
    ["the id of an item that is not a collection", "folder-1"],
  ])("fails with 'Collection not found' for %s", (_case, id) => {
    expect(() => exportPostmanCollection(fixture, id)).toThrow("Collection not found");
  });

  it("drops items that have no place in a collection, and never loops on a parent cycle", () => {
    const odd = [
      item("collection", "c", null, "a0", { name: "C" }),
      item("environment", "e", "c", "a0", { name: "Misplaced" }),
      item("folder", "f1", "f2", "a0", { name: "F1" }),
      item("folder", "f2", "f1", "a0", { name: "F2" }),
    ];
    expect(exportPostmanCollection(odd, "c").item).toEqual([]);
  });

  it("nests deeply without exhausting the stack", () => {
    const chain = [item("collection", "c", null, "a0", { name: "C" })];
    const folder = parsePayload("folder", { name: "F" });
    for (let i = 0; i < 12_000; i++) chain.push({ id: `f${i}`, type: "folder", parentId: i === 0 ? "c" : `f${i - 1}`, sortKey: "a0", payload: folder });
    let level = exportPostmanCollection(chain, "c").item as { item: unknown[] }[];
    let depth = 0;
    for (; level.length > 0; depth++) level = level[0]!.item as { item: unknown[] }[];
    expect(depth).toBe(12_000);
  });
});

describe("environment documents", () => {
  it("writes every variable with its type and state, the scope and the exporter", () => {
    const environment = item("environment", "env-1", null, "a0", {
      name: "Staging",
      variables: [
        { id: "v1", key: "baseUrl", value: "https://staging.test", description: "not written" },
        { id: "v2", key: "token", value: "t0ken", secret: true, enabled: false },
      ],
    });
    const document = exportPostmanEnvironment(environment, "0.11.4", new Date(Date.UTC(2026, 2, 1, 9, 30)));
    expect(JSON.stringify(document, null, 2)).toMatchInlineSnapshot(`
      "{
        "id": "env-1",
        "name": "Staging",
        "values": [
          {
            "key": "baseUrl",
            "value": "https://staging.test",
            "type": "default",
            "enabled": true
          },
          {
            "key": "token",
            "value": "t0ken",
            "type": "secret",
            "enabled": false
          }
        ],
        "_postman_variable_scope": "environment",
        "_postman_exported_at": "2026-03-01T09:30:00.000Z",
        "_postman_exported_using": "Velloran/0.11.4"
      }"
    `);
  });
});

/** Payloads with row ids dropped, so an export and its re-import compare. */
function payloadsOf(items: readonly { type: string; payload: unknown }[]): unknown[] {
  return items.map((i) => ({ type: i.type, payload: JSON.parse(JSON.stringify(i.payload), (key, value: unknown) => (key === "id" ? undefined : value)) }));
}

describe("re-imported by the Postman importers", () => {
  it("gives back every mapped field of a collection", () => {
    const everything = [
      item("collection", "c", null, "a0", {
        name: "All",
        description: "d",
        auth: { type: "apikey", key: "k", value: "v", in: "query" },
        variables: [{ id: "v", key: "a", value: "1", secret: true, enabled: false, description: "dv" }],
        scripts: { preRequest: "pm.a();", postResponse: "pm.b();\r\npm.c();\n" },
      }),
      item("folder", "f", "c", "a0", { name: "F", description: "fd", auth: { type: "basic", username: "u", password: "p" }, scripts: { preRequest: "x();" } }),
      item("request", "r1", "f", "a0", {
        name: "Digest",
        method: "PATCH",
        url: "https://h.test:8443/a/:b?q=1&r",
        params: [row("q", "1", { description: "qd" }), row("r", "", { enabled: false })],
        pathVariables: [row("b", "2", { description: "bd" })],
        headers: [row("H", "v", { enabled: false, description: "hd" })],
        body: { mode: "urlencoded", urlencoded: [row("f", "1", { enabled: false, description: "fd" })] },
        auth: { type: "digest", username: "u", password: "p", realm: "r", nonce: "n", algorithm: "MD5-sess", qop: "auth-int", nc: "00000009", cnonce: "c", opaque: "o", disableRetry: true },
      }),
      item("request", "r2", "f", "a1", {
        name: "OAuth",
        method: "POST",
        url: "{{base}}/x",
        body: { mode: "formdata", formdata: [row("t", "v", { contentType: "text/plain", description: "td" }), row("f", "", { kind: "file" })] },
        auth: {
          type: "oauth2", grantType: "password", authUrl: "a", accessTokenUrl: "t", clientId: "i", clientSecret: "s", scope: "sc",
          username: "u", password: "p", callbackUrl: "cb", state: "st", clientAuthentication: "body", headerPrefix: "", addTokenTo: "query", tokenName: "tn",
        },
      }),
      item("request", "r3", "c", "a1", { name: "Raw", method: "PUT", url: "u", body: { mode: "raw", raw: "<x/>", rawLanguage: "html" }, auth: { type: "none" } }),
      item("example", "e1", "r3", "a0", {
        name: "E",
        request: { method: "PUT", url: "u", headers: [row("A", "b")], body: { mode: "raw", raw: "<x/>", rawLanguage: "html" } },
        response: { status: 201, statusText: "Created", headers: [{ key: "K", value: "V" }], body: "done", responseTimeMs: 0 },
      }),
      item("request", "r4", "c", "a2", { name: "File", url: "u", body: { mode: "binary" }, auth: { type: "bearer", token: "t" } }),
    ];
    const reimported = importPostmanCollection(JSON.stringify(exportPostmanCollection(everything, "c")));
    expect(payloadsOf(reimported.items)).toEqual(payloadsOf(everything));
    expect(reimported.items.map((i) => i.type)).toEqual(everything.map((i) => i.type));
  });

  it("gives back an environment's variables but not their descriptions", () => {
    const environment = item("environment", "e", null, "a0", {
      name: "Env",
      variables: [
        { id: "a", key: "a", value: "1", secret: true },
        { id: "b", key: "b", value: "2", enabled: false, description: "dropped" },
      ],
    });
    const reimported: ImportResult = importPostmanEnvironment(JSON.stringify(exportPostmanEnvironment(environment, "1")));
    const { variables } = environment.payload as { variables: { description: string }[] };
    const expected = { ...environment, payload: { ...environment.payload, variables: variables.map((v) => ({ ...v, description: "" })) } };
    expect(payloadsOf(reimported.items)).toEqual(payloadsOf([expected]));
  });
});
