import { beforeAll, describe, expect, it } from "vitest";
import { inThreadKeyOps } from "../crypto/keyOps";
import { loadCrypto } from "../crypto/sodium";
import type { ImportResult } from "./importBuilder";
import { buildNativeExport, NOT_A_VALID_EXPORT } from "./nativeExport";
import {
  detectImportEntry,
  detectImportFormat,
  ENCRYPTED_NEEDS_PASSPHRASE,
  convertImport,
  FILE_TOO_LARGE,
  fileEntries,
  importSummary,
  maxImportFileBytes,
  SWAGGER_REFUSED,
  UNSUPPORTED_FORMAT,
  unlockEntry,
} from "./importDetection";

const collection = JSON.stringify({
  info: { name: "Shop", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
  item: [
    { name: "List", request: { method: "GET", url: "https://shop.test/items" } },
    { name: "Add", request: { method: "POST", url: "https://shop.test/items" } },
  ],
});
const environment = JSON.stringify({ name: "Staging", _postman_variable_scope: "environment", values: [{ key: "host", value: "s.test" }] });
const openApiYaml = "openapi: 3.0.3\ninfo: { title: Pets, version: '1' }\npaths:\n  /pets:\n    get: {}\n";
const native = JSON.stringify(
  buildNativeExport({
    scope: "workspace",
    name: "Team",
    appVersion: "1.0.0",
    items: [{ id: "c", type: "collection", parentId: null, sortKey: "a0", payload: { name: "Team API" } }],
  }),
);
const encrypted = JSON.stringify({ format: "velloran", encrypted: true, nonce: "x", data: "y" });

describe("detectImportFormat", () => {
  it.each([
    ["a cURL command, trimmed", "  curl https://api.test/users  \n", "curl"],
    ["a Postman collection", collection, "postman-collection"],
    ["a Postman environment", environment, "postman-environment"],
    ["an OpenAPI document in YAML", openApiYaml, "openapi"],
    ["an own-format export", native, "native"],
  ])("recognises %s", (_case, text, format) => {
    expect(detectImportFormat(text).format).toBe(format);
  });

  it("gives cURL the trimmed text and other formats the parsed document", () => {
    expect(detectImportFormat("  curl https://api.test\n")).toEqual({ format: "curl", doc: "curl https://api.test" });
    expect(detectImportFormat(environment).doc).toEqual(JSON.parse(environment));
  });

  it.each([
    ["a Swagger document", '{"swagger":"2.0","paths":{}}', SWAGGER_REFUSED],
    ["a Swagger key beside a text openapi", '{"swagger":"2.0","openapi":"3.0.0","paths":{}}', SWAGGER_REFUSED],
    ["a Swagger key that is not text", '{"swagger":2}', SWAGGER_REFUSED],
    ["an object of no known format", '{"hello":"world"}', UNSUPPORTED_FORMAT],
    ["a list", "[1, 2]", UNSUPPORTED_FORMAT],
    ["plain words", "just some words", UNSUPPORTED_FORMAT],
  ])("refuses %s", (_case, text, message) => {
    expect(() => detectImportFormat(text)).toThrow(message);
  });

  it("stops at a text that cannot be parsed, with the parser's message", () => {
    expect(() => detectImportFormat('{"info": ')).toThrow();
    expect(() => detectImportFormat('{"info": ')).not.toThrow(UNSUPPORTED_FORMAT);
  });
});

describe("detectImportEntry", () => {
  it("makes a ready entry with the importer's result", () => {
    const entry = detectImportEntry("k", "shop.json", collection);
    expect(entry).toMatchObject({ key: "k", source: "shop.json", state: "ready", format: "postman-collection", result: { name: "Shop" } });
  });

  it("keeps an encrypted export locked with what was detected", () => {
    const entry = detectImportEntry("k", "team.velloran.json", encrypted);
    expect(entry).toMatchObject({ state: "locked", detected: { format: "native-encrypted" } });
    if (entry.state === "locked") expect(() => convertImport(entry.detected)).toThrow(ENCRYPTED_NEEDS_PASSPHRASE);
  });

  it.each([
    ["an unknown format", '{"a":1}', UNSUPPORTED_FORMAT],
    ["an importer's refusal", JSON.stringify({ format: "velloran", version: 99 }), NOT_A_VALID_EXPORT],
  ])("turns %s into an error entry", (_case, text, message) => {
    const entry = detectImportEntry("k", "x.json", text);
    expect(entry.state).toBe("error");
    if (message && entry.state === "error") expect(entry.error).toBe(message);
  });
});

describe("importSummary", () => {
  const result = (kind: ImportResult["kind"], types: string[]): ImportResult =>
    ({ kind, name: "x", warnings: [], items: types.map((type, i) => ({ id: String(i), type, parentId: null, sortKey: "a0", payload: { name: "n" } })) }) as unknown as ImportResult;

  it.each([
    ["one request", result("request", ["request"]), "1 request"],
    ["a collection of two requests and a folder", result("collection", ["collection", "folder", "request", "request"]), "2 requests"],
    ["an empty collection", result("collection", ["collection"]), "0 requests"],
    ["one environment, no request count", result("environment", ["environment"]), "1 environment"],
    ["a workspace with both", result("workspace", ["collection", "request", "environment", "environment"]), "1 request, 2 environments"],
    ["a workspace of environments only", result("workspace", ["environment"]), "0 requests, 1 environment"],
  ])("%s", (_case, value, summary) => {
    expect(importSummary(value)).toBe(summary);
  });

  it("reads a real environment file as 1 environment", () => {
    const entry = detectImportEntry("k", "staging.json", environment);
    expect(entry.state === "ready" && importSummary(entry.result)).toBe("1 environment");
  });
});

describe("fileEntries", () => {
  it("refuses a file above 50 MB and previews the others, in order, with distinct keys", async () => {
    const big = new File([new Uint8Array(maxImportFileBytes + 1)], "huge.json", { lastModified: 7 });
    const limit = new File([collection.padEnd(400, " ")], "shop.json", { lastModified: 5 });
    const env = new File([environment], "staging.json", { lastModified: 6 });
    const entries = await fileEntries([limit, big, env]);
    expect(entries.map((e) => [e.source, e.state])).toEqual([
      ["shop.json", "ready"],
      ["huge.json", "error"],
      ["staging.json", "ready"],
    ]);
    expect(entries[1]).toMatchObject({ error: FILE_TOO_LARGE });
    expect(entries.map((e) => e.key)).toEqual([`shop.json-400-5-0`, `huge.json-${maxImportFileBytes + 1}-7-1`, `staging.json-${environment.length}-6-2`]);
  });

  it("takes a file of exactly 50 MB", async () => {
    const text = collection.padEnd(maxImportFileBytes, " ");
    const [entry] = await fileEntries([new File([text], "edge.json")]);
    expect(entry?.state).toBe("ready");
  });
});

beforeAll(loadCrypto);

describe("unlocking an encrypted export", () => {
  it("stays locked with the error after a wrong passphrase and opens with the right one", async () => {
    const plain = buildNativeExport({
      scope: "collection",
      name: "Shop",
      appVersion: "1.0.0",
      items: [{ id: "c", type: "collection", parentId: null, sortKey: "a0", payload: { name: "Shop" } }],
    });
    const sealed = JSON.stringify(await inThreadKeyOps.encryptExport(plain, "right passphrase"));
    const locked = detectImportEntry("k", "shop.velloran.json", sealed);
    expect(locked).toMatchObject({ state: "locked" });

    expect(await unlockEntry(locked, "", inThreadKeyOps)).toBe(locked);
    const wrong = await unlockEntry(locked, "wrong passphrase", inThreadKeyOps);
    expect(wrong).toMatchObject({ state: "locked", error: "That passphrase is incorrect." });
    const right = await unlockEntry(wrong, "right passphrase", inThreadKeyOps);
    expect(right).toMatchObject({ state: "ready", format: "native", result: { name: "Shop" } });
  });
});
