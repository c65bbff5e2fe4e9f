// Acceptance over published OpenAPI documents, read from the shared corpus outside the
// repository (see testCorpus.ts for where it is looked for).
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { CollectionPayload } from "../shared/records/collectionPayload";
import type { RequestPayload } from "../shared/records/requestPayload";
import type { ImportResult } from "./importBuilder";
import { importOpenApi } from "./openApi";
import { corpusFolder } from "./testCorpus";

const corpus = corpusFolder("openapi");

const files = (folder: string) => (corpus ? readdirSync(join(corpus, folder)).filter((f) => /\.(json|ya?ml)$/.test(f)) : []);
const read = (folder: string, file: string) => readFileSync(join(corpus!, folder, file), "utf8");
const requests = (r: ImportResult) => r.items.filter((i) => i.type === "request").map((i) => i.payload as RequestPayload);

/** Items with ids replaced by list positions and row ids dropped, so two imports compare. */
function comparable(result: ImportResult): unknown {
  const position = new Map(result.items.map((item, i) => [item.id, i]));
  const items = result.items.map((item) =>
    JSON.parse(
      JSON.stringify({ ...item, id: position.get(item.id), parentId: item.parentId === null ? null : position.get(item.parentId) }),
      (key, value: unknown) => (key === "id" && typeof value === "string" ? undefined : value),
    ),
  );
  return { ...result, items };
}

describe.skipIf(!corpus)("published OpenAPI documents", () => {
  const current = [...files("v3.0").map((f) => ["v3.0", f]), ...files("v3.1").map((f) => ["v3.1", f])];

  it.each(current)("imports %s %s, parents before children", (folder, file) => {
    const result = importOpenApi(read(folder!, file!));
    expect(result.kind).toBe("collection");
    expect(result.items[0]!.type).toBe("collection");
    const ids = new Set<string>();
    for (const item of result.items) {
      if (item.parentId !== null) expect(ids.has(item.parentId)).toBe(true);
      ids.add(item.id);
    }
  });

  it.each(current.filter(([, f]) => f!.endsWith(".yaml")))("gives the same items from the YAML and JSON forms of %s %s", (folder, file) => {
    const twin = file!.replace(/\.yaml$/, ".json");
    expect(comparable(importOpenApi(read(folder!, file!)))).toEqual(comparable(importOpenApi(read(folder!, twin))));
  });

  it("reads the petstore: server, tag folder, operations and path variables", () => {
    const result = importOpenApi(read("v3.0", "petstore.yaml"));
    expect((result.items[0]!.payload as CollectionPayload).variables.map((v) => [v.key, v.value])).toEqual([["baseUrl", "http://petstore.swagger.io/v1"]]);
    expect(result.items.map((i) => i.type)).toEqual(["collection", "folder", "request", "request", "request"]);
    expect(requests(result).map((r) => [r.method, r.name, r.url, r.pathVariables.map((p) => p.key)])).toEqual([
      ["GET", "List all pets", "{{baseUrl}}/pets", []],
      ["POST", "Create a pet", "{{baseUrl}}/pets", []],
      ["GET", "Info for a specific pet", "{{baseUrl}}/pets/:petId", ["petId"]],
    ]);
    expect(result.warnings).toEqual([]);
  });

  it("reads a document of webhooks only as a collection without requests", () => {
    const result = importOpenApi(read("v3.1", "webhook-example.yaml"));
    expect(result.items.map((i) => i.type)).toEqual(["collection"]);
    expect(result.warnings).toEqual(["The document has no operations."]);
  });

  it.each([...files("v2.0/json").map((f) => ["v2.0/json", f]), ...files("v2.0/yaml").map((f) => ["v2.0/yaml", f])])(
    "refuses %s %s with the Swagger message",
    (folder, file) => {
      expect(() => importOpenApi(read(folder!, file!))).toThrow(
        expect.objectContaining({ name: "ImportError", message: "Swagger 2.0 isn’t supported; convert it to OpenAPI 3 first." }),
      );
    },
  );

  it("imports the large payments API document whole", () => {
    const text = read("large", "stripe-spec3-2021-10.json");
    const doc = JSON.parse(text) as { paths: Record<string, Record<string, unknown>> };
    const operations = Object.values(doc.paths).flatMap((item) => Object.keys(item).filter((k) => /^(get|put|post|delete|options|head|patch)$/.test(k)));
    const result = importOpenApi(text);
    expect(requests(result)).toHaveLength(operations.length);
    expect(result.items[0]!.payload).toMatchObject({ name: "Stripe API", auth: { type: "basic", username: "{{username}}" } });
    expect(result.warnings).toEqual([]);
    const charge = requests(result).find((r) => r.method === "POST" && r.url === "{{baseUrl}}/v1/charges")!;
    expect(charge.body.mode).toBe("urlencoded");
    expect(charge.body.urlencoded.map((row) => row.key)).toContain("amount");
  });
});
