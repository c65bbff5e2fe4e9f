import { describe, expect, it } from "vitest";
import type { ItemType } from "../shared/records/enums";
import { parsePayload } from "../shared/records/payloadSchemas";
import type { ImportResult } from "./importBuilder";
import {
  buildNativeExport,
  childrenInOrder,
  exportFileName,
  importNativeExport,
  isEncryptedExport,
  isNativeExport,
  orderExportItems,
  subtreeOf,
  type ExportItem,
} from "./nativeExport";

const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const entry = (id: string, type: ItemType, parentId: string | null, sortKey = "a0", payload: unknown = { name: id }): ExportItem => ({
  id,
  type,
  parentId,
  sortKey,
  payload,
});
const file = (items: unknown[], extra: Record<string, unknown> = {}) => ({
  format: "velloran",
  version: 1,
  exportedAt: "2026-03-01T09:30:00.000Z",
  appVersion: "0.11.4",
  scope: "collection",
  name: "Fixture",
  items,
  ...extra,
});
const ids = (items: readonly { id: string }[]) => items.map((item) => item.id);
/** The imported tree as old names: each item's name and its parent's name. */
const tree = (result: ImportResult) => {
  const nameOf = new Map(result.items.map((i) => [i.id, (i.payload as { name: string }).name]));
  return result.items.map((i) => [nameOf.get(i.id), i.parentId === null ? null : nameOf.get(i.parentId)]);
};

describe("writing", () => {
  it("writes the file's keys and each item's keys in order, and nothing else of the items", () => {
    const item = { ...entry("c1", "collection", null), deleted: false, version: 3 } as ExportItem;
    const document = buildNativeExport({ scope: "collection", name: "Shop", appVersion: "0.11.4", items: [item], now: new Date(Date.UTC(2026, 2, 1, 9, 30)) });
    expect(JSON.stringify(document, null, 2)).toMatchInlineSnapshot(`
      "{
        "format": "velloran",
        "version": 1,
        "exportedAt": "2026-03-01T09:30:00.000Z",
        "appVersion": "0.11.4",
        "scope": "collection",
        "name": "Shop",
        "items": [
          {
            "id": "c1",
            "type": "collection",
            "parentId": null,
            "sortKey": "a0",
            "payload": {
              "name": "c1"
            }
          }
        ]
      }"
    `);
    expect(isNativeExport(document)).toBe(true);
    expect(isEncryptedExport(document)).toBe(false);
  });

  it.each([
    ["a colon and a question mark", "Orders: open?", "Orders_ open_.velloran.json"],
    ["every unsafe character", 'a\\b/c:d*e?f"g<h>i|j', "a_b_c_d_e_f_g_h_i_j.velloran.json"],
    ["control characters, tab and DEL included", "a\u0000b\tc\u007fd\u0085e", "a_b_c_d_e.velloran.json"],
    ["white space at both ends", "  \u00a0Shop \u2003", "Shop.velloran.json"],
    ["a line break, which is a control character before it is white space", "Shop\n", "Shop_.velloran.json"],
    ["nothing left", "   ", "export.velloran.json"],
    ["only unsafe characters", "///", "___.velloran.json"],
    ["a long name", "x".repeat(150), `${"x".repeat(100)}.velloran.json`],
    ["a cut through a character of two units", `${"x".repeat(99)}😀`, `${"x".repeat(99)}.velloran.json`],
  ])("exportFileName: %s", (_case, name, expected) => {
    expect(exportFileName(name, ".velloran.json")).toBe(expected);
  });

  it("orders children by plain text comparison of sort keys, equal keys in list order", () => {
    const items = [entry("x", "request", "p", "a1"), entry("y", "request", "p", "B"), entry("z", "request", "p", "a1"), entry("w", "request", "q", "a0"), entry("v", "request", "p", "a0")];
    expect(ids(childrenInOrder(items, "p"))).toEqual(["y", "v", "x", "z"]);
    expect(ids(childrenInOrder(items, null))).toEqual([]);
  });

  it("collects a subtree depth first, each request followed by its examples", () => {
    const items = [
      entry("ex", "example", "r1", "a0"),
      entry("r2", "request", "c", "a2"),
      entry("r1", "request", "f", "a0"),
      entry("f", "folder", "c", "a1"),
      entry("c", "collection", null, "a0"),
      entry("r0", "request", "c", "a0"),
      entry("other", "collection", null, "a1"),
    ];
    expect(ids(subtreeOf(items, "c"))).toEqual(["c", "r0", "f", "r1", "ex", "r2"]);
    expect(ids(subtreeOf(items, "f"))).toEqual(["f", "r1", "ex"]);
    expect(subtreeOf(items, "missing")).toEqual([]);
  });
});

describe("ordering a file's items", () => {
  it("walks from the top level and sets aside orphans, parent cycles and repeated ids", () => {
    const items = [
      entry("orphan", "folder", "gone"),
      entry("r", "request", "c", "a1"),
      entry("orphan-child", "request", "orphan"),
      entry("cycle-a", "folder", "cycle-b"),
      entry("c", "collection", null),
      entry("f", "folder", "c", "a0"),
      entry("cycle-b", "folder", "cycle-a"),
      entry("self", "folder", "self"),
      entry("c", "collection", null, "a0", { name: "again" }),
    ];
    const { ordered, orphans, duplicates } = orderExportItems(items);
    expect(ids(ordered)).toEqual(["c", "f", "r"]);
    expect(ids(orphans)).toEqual(["orphan", "orphan-child", "cycle-a", "cycle-b", "self"]);
    expect(duplicates).toEqual([items[8]]);
  });
});

describe("importing", () => {
  it.each([
    ["an encrypted file", { format: "velloran", version: 1, encrypted: true, kdf: {}, nonce: "n", data: "d" }, "This export is encrypted."],
    ["version 2", file([entry("c", "collection", null)], { version: 2 }), "Not a valid Velloran export (version 1)."],
    ["the version as text", file([entry("c", "collection", null)], { version: "1" }), "Not a valid Velloran export (version 1)."],
    ["another format", file([entry("c", "collection", null)], { format: "other" }), "Not a valid Velloran export (version 1)."],
    ["an unknown scope", file([], { scope: "folder" }), "Not a valid Velloran export (version 1)."],
    ["no export time", file([], { exportedAt: undefined }), "Not a valid Velloran export (version 1)."],
    ["a version of 65 characters", file([], { appVersion: "1".repeat(65) }), "Not a valid Velloran export (version 1)."],
    ["a name of 201 characters", file([], { name: "n".repeat(201) }), "Not a valid Velloran export (version 1)."],
    ["items that are not a list", file([], { items: {} }), "Not a valid Velloran export (version 1)."],
    ["an id of 65 characters", file([entry("i".repeat(65), "collection", null)]), "Not a valid Velloran export (version 1)."],
    ["an empty parent id", file([entry("r", "request", "")]), "Not a valid Velloran export (version 1)."],
    ["an empty sort key", file([entry("c", "collection", null, "")]), "Not a valid Velloran export (version 1)."],
    ["a sort key of 257 characters", file([entry("c", "collection", null, "a".repeat(257))]), "Not a valid Velloran export (version 1)."],
    ["an unknown item type", file([entry("w", "workspace" as ItemType, null)]), "Not a valid Velloran export (version 1)."],
    ["an item that is not an object", file(["c"]), "Not a valid Velloran export (version 1)."],
    ["a list", [], "Not a valid Velloran export (version 1)."],
    ["no items", file([]), "The export is empty."],
    ["nothing importable", file([entry("r", "request", null)]), "Items in an impossible place (e.g. a request at the top level) were skipped."],
  ])("refuses %s", (_case, document, message) => {
    expect(() => importNativeExport(document)).toThrow(expect.objectContaining({ name: "ImportError", message }));
  });

  it("accepts 100,000 items and no more, and nests a chain of them without exhausting the stack", () => {
    const chain = [entry("c", "collection", null), ...Array.from({ length: 99_999 }, (_, i) => entry(`f${i}`, "folder", i === 0 ? "c" : `f${i - 1}`))];
    const result = importNativeExport(file(chain));
    expect(result.items).toHaveLength(9);
    expect(result.warnings).toEqual(["Folders nested more than 8 deep were skipped.", "Items in an impossible place (e.g. a request at the top level) were skipped."]);
    expect(() => importNativeExport(file([...chain, entry("one-more", "environment", null)]))).toThrow("Not a valid Velloran export (version 1).");
  });

  it("skips what cannot be placed or read, with each warning once in order of first occurrence", () => {
    const folderChain = Array.from({ length: 9 }, (_, i) => entry(`d${i + 1}`, "folder", i === 0 ? "c" : `d${i}`, "a0"));
    const result = importNativeExport(
      file([
        entry("c", "collection", null, "a0", { name: "Kept" }),
        entry("lost", "folder", "missing", "a0"),
        entry("lost-child", "request", "lost", "a0"),
        entry("top-request", "request", null, "a1"),
        entry("top-example", "example", "top-request", "a0"),
        ...folderChain,
        entry("deep-request", "request", "d9", "a0"),
        entry("bad", "folder", "c", "a1", { name: "   " }),
        entry("bad-child", "request", "bad", "a0"),
        entry("env-as-child", "environment", "c", "a2"),
        entry("second-lost", "request", "missing-too", "a0"),
      ]),
    );
    expect(result.warnings).toEqual([
      "3 item(s) without their parent were skipped.",
      "Folders nested more than 8 deep were skipped.",
      "Items in an impossible place (e.g. a request at the top level) were skipped.",
      "Items that failed validation were skipped.",
    ]);
    expect(tree(result)).toEqual([
      ["Kept", null],
      ["d1", "Kept"],
      ["d2", "d1"],
      ["d3", "d2"],
      ["d4", "d3"],
      ["d5", "d4"],
      ["d6", "d5"],
      ["d7", "d6"],
      ["d8", "d7"],
    ]);
  });

  it("gives new ids, links children to their parents' new ids and keeps the file's sort keys", () => {
    const result = importNativeExport(
      file([
        entry("r", "request", "c", "a1", { name: "Request", url: "https://x.test", auth: { type: "bearer", token: "t", extra: 1 } }),
        entry("c", "collection", null, "a0", { name: "  Shop  " }),
        entry("f", "folder", "c", "a0", { name: "Folder" }),
      ]),
    );
    expect(result.items.map((i) => [i.type, i.sortKey])).toEqual([
      ["collection", "a0"],
      ["folder", "a0"],
      ["request", "a1"],
    ]);
    for (const item of result.items) expect(item.id).toMatch(UUID_V7);
    expect(new Set(result.items.map((i) => i.id)).size).toBe(3);
    expect(result.items.map((i) => i.parentId)).toEqual([null, result.items[0]!.id, result.items[0]!.id]);
    // Payloads are checked: defaults filled, names trimmed, unknown keys dropped.
    expect(result.items[0]!.payload).toEqual(parsePayload("collection", { name: "Shop" }));
    expect(result.items[2]!.payload).toMatchObject({ method: "GET", auth: { type: "bearer", token: "t" } });
    expect(result.items[2]!.payload).not.toHaveProperty("auth.extra");
    expect(result).toMatchObject({ kind: "collection", name: "Shop", warnings: [] });
  });

  it.each([
    ["an environment alone", "collection", "Fixture", [entry("e", "environment", null, "a0", { name: "Staging" })], { kind: "environment", name: "Staging" }],
    [
      "a workspace, named after the file",
      "workspace",
      "  Team space ",
      [entry("c1", "collection", null, "a0"), entry("e", "environment", null, "a1"), entry("c2", "collection", null, "a2")],
      { kind: "workspace", name: "Team space" },
    ],
    ["a workspace with a blank name", "workspace", "  ", [entry("c1", "collection", null, "a0")], { kind: "workspace", name: "Imported workspace" }],
    ["a workspace without a name", "workspace", undefined, [entry("c1", "collection", null, "a0")], { kind: "workspace", name: "Imported workspace" }],
  ])("names %s", (_case, scope, name, items, expected) => {
    expect(importNativeExport(file(items, { scope, name }))).toMatchObject(expected);
  });

  it("takes the first of items that share an id and sets the later ones aside with a warning", () => {
    // Children belong to the id, so they stay under the item that keeps it. Without this, a
    // repeated folder id could place a folder under its own child and the walk never ended.
    const result = importNativeExport(
      file([
        entry("c", "collection", null, "a0", { name: "C" }),
        entry("f", "folder", "c", "a0", { name: "First" }),
        entry("r", "request", "f", "a0", { name: "Inner" }),
        entry("f", "folder", "r", "a0", { name: "Second, under the request" }),
        entry("f", "folder", "c", "a1", { name: "Third" }),
      ]),
    );
    expect(tree(result)).toEqual([
      ["C", null],
      ["First", "C"],
      ["Inner", "First"],
    ]);
    expect(result.warnings).toEqual(["2 item(s) with an id used earlier in the file were skipped."]);
  });
});
