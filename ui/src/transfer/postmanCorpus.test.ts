// Acceptance over real published collections, read from the shared corpus outside the
// repository (see testCorpus.ts for where it is looked for).
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { ItemPayload } from "../shared/records/payloadSchemas";
import type { ImportResult } from "./importBuilder";
import { buildNativeExport, importNativeExport } from "./nativeExport";
import { importPostmanCollection, isPostmanCollection } from "./postmanCollection";
import { exportPostmanCollection } from "./postmanExport";
import { corpusFolder } from "./testCorpus";

const corpus = corpusFolder("postman");

const files = (version: string) => (corpus ? readdirSync(join(corpus, version)).filter((f) => f.endsWith(".json")) : []);
const read = (version: string, file: string) => readFileSync(join(corpus!, version, file), "utf8");

/**
 * Items with ids replaced by list positions and row ids dropped, so two imports compare; names
 * too unless asked for (one file names a request differently in its two versions).
 */
function comparable(result: ImportResult, { names = false } = {}): unknown[] {
  const position = new Map(result.items.map((item, i) => [item.id, i]));
  return result.items.map((item) =>
    JSON.parse(
      JSON.stringify({ ...item, id: position.get(item.id), parentId: item.parentId === null ? null : position.get(item.parentId) }),
      (key, value: unknown) => (key === "id" && typeof value === "string") || (key === "name" && !names) ? undefined : value,
    ),
  );
}

describe.skipIf(!corpus)("published Postman collections", () => {
  it.each(files("v1.0.0"))("refuses v1.0.0 %s with the version message", (file) => {
    const text = read("v1.0.0", file);
    expect(isPostmanCollection(JSON.parse(text))).toBe(true);
    expect(() => importPostmanCollection(text)).toThrow("Only Postman Collection v2.0 and v2.1 can be imported (export as v2.1).");
  });

  it.each([...files("v2.0.0").map((f) => ["v2.0.0", f]), ...files("v2.1.0").map((f) => ["v2.1.0", f])])("imports %s %s", (version, file) => {
    const result = importPostmanCollection(read(version, file));
    expect(result.items[0]!.type).toBe("collection");
    expect(result.items.length).toBeGreaterThan(1);
    const ids = new Set<string>();
    for (const item of result.items) {
      if (item.parentId !== null) expect(ids.has(item.parentId)).toBe(true);
      ids.add(item.id);
    }
  });

  it.each(files("v2.0.0").filter((f) => files("v2.1.0").includes(f)))("gives the same items from v2.0.0 and v2.1.0 of %s", (file) => {
    const v20 = importPostmanCollection(read("v2.0.0", file));
    const v21 = importPostmanCollection(read("v2.1.0", file));
    expect(comparable(v21)).toEqual(comparable(v20));
    expect(v21.warnings).toEqual(v20.warnings);
    const names = (r: ImportResult) => r.items.map((i) => (i.payload as { name: string }).name);
    if (file !== "helpers.json") expect(names(v21)).toEqual(names(v20));
  });
});

describe.skipIf(!corpus)("published Postman collections exported again", () => {
  const exportItems = (result: ImportResult) => result.items.map((item) => ({ ...item, payload: item.payload as ItemPayload }));

  it.each(files("v2.1.0"))("%s gives the same items through a Postman export and through our own format", (file) => {
    const imported = importPostmanCollection(read("v2.1.0", file));
    const items = exportItems(imported);

    const postman = importPostmanCollection(JSON.stringify(exportPostmanCollection(items, items[0]!.id)));
    expect(comparable(postman, { names: true })).toEqual(comparable(imported, { names: true }));

    const native = buildNativeExport({ scope: "collection", name: imported.name, appVersion: "0.11.4", items });
    const reimported = importNativeExport(JSON.parse(JSON.stringify(native)));
    expect(comparable(reimported, { names: true })).toEqual(comparable(imported, { names: true }));
    expect(reimported).toMatchObject({ kind: "collection", name: imported.name, warnings: [] });
  });
});
