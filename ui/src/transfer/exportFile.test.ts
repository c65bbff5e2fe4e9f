import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { inThreadKeyOps } from "../crypto/keyOps";
import { loadCrypto } from "../crypto/sodium";
import type { ItemType } from "../shared/records/enums";
import { WorkspaceStore } from "../sync/workspaceStore";
import { FakeItemService, testStore } from "../sync/workspaceStore.testkit";
import { unlockEncryptedExport } from "./encryptedExport";
import { buildExportFile, type ExportRequest } from "./exportFile";
import { importPostmanCollection } from "./postmanCollection";
import { importNativeExport, type NativeExport } from "./nativeExport";

const UNREADABLE = { payload: { v: 1 as const, kv: 1, nonce: "", data: "unreadable" } };
const NOW = new Date(Date.UTC(2026, 2, 1, 9, 30));

let service: FakeItemService;
let engine: WorkspaceStore;

beforeAll(async () => {
  await loadCrypto();
});

beforeEach(() => {
  service = new FakeItemService();
});

/** Items as the service holds them (named by id), then a loaded sync engine over them. */
async function workspace(items: [id: string, type: ItemType, parentId: string | null, sortKey: string, extra?: Record<string, unknown>][]) {
  for (const [id, type, parentId, sortKey, extra = {}] of items) {
    const payload = type === "example" ? { name: id, request: {}, response: { status: 200 } } : { name: id };
    service.put(id, type, parentId, payload, { sortKey, ...extra });
  }
  engine = testStore(service);
  await engine.load();
}

const exportOf = (request: Partial<ExportRequest> & Pick<ExportRequest, "target">) =>
  buildExportFile({ engine, format: "native", appVersion: "0.11.4", workspaceName: "Team", keyOps: inThreadKeyOps, now: NOW, ...request });
const itemIds = (contents: string) => (JSON.parse(contents) as NativeExport).items.map((item) => item.id);

const SHOP = [
  ["Shop: open?", "collection", null, "a0"],
  ["req-b", "request", "Shop: open?", "a2"],
  ["folder", "folder", "Shop: open?", "a1"],
  ["req-a", "request", "Shop: open?", "a0"],
  ["req-in-folder", "request", "folder", "a0"],
  ["example-2", "example", "req-in-folder", "a1"],
  ["example-1", "example", "req-in-folder", "a0"],
  ["Staging", "environment", null, "a1"],
  ["Other", "collection", null, "Zz"],
  ["broken", "folder", "Other", "a0", UNREADABLE],
  ["under-broken", "request", "broken", "a0"],
  ["gone", "request", "Other", "a1", { deleted: true }],
] as const;

describe("own-format files", () => {
  it("holds a collection, then its folders and requests depth first, each request followed by its examples", async () => {
    await workspace(SHOP.map((item) => [...item]));
    const file = await exportOf({ target: { kind: "collection", itemId: "Shop: open?" } });
    expect(itemIds(file.contents)).toEqual(["Shop: open?", "req-a", "folder", "req-in-folder", "example-1", "example-2", "req-b"]);
    expect(file.fileName).toBe("Shop_ open_.velloran.json");
    // The undecryptable folder is counted wherever it is; what lies under it and deleted items are not.
    expect(file.skipped).toBe(1);
    const document = JSON.parse(file.contents) as NativeExport;
    expect(document).toMatchObject({ format: "velloran", version: 1, exportedAt: "2026-03-01T09:30:00.000Z", appVersion: "0.11.4", scope: "collection", name: "Shop: open?" });
    expect(document.items[0]).toEqual({ id: "Shop: open?", type: "collection", parentId: null, sortKey: "a0", payload: engine.get("Shop: open?")!.payload });
    expect(file.contents).toBe(JSON.stringify(document, null, 2));
  });

  it("holds an environment alone, with the collection scope, and imports back as an environment", async () => {
    await workspace(SHOP.map((item) => [...item]));
    const file = await exportOf({ target: { kind: "environment", itemId: "Staging" } });
    const document = JSON.parse(file.contents) as NativeExport;
    expect([document.scope, itemIds(file.contents)]).toEqual(["collection", ["Staging"]]);
    expect(file.fileName).toBe("Staging.velloran.json");
    expect(importNativeExport(document)).toMatchObject({ kind: "environment", name: "Staging" });
  });

  it("holds a whole workspace: its top-level items in order, each followed by its subtree", async () => {
    await workspace(SHOP.map((item) => [...item]));
    const file = await exportOf({ target: { kind: "workspace" } });
    // Sort keys compare by code unit: "Zz" comes before "a0".
    expect(itemIds(file.contents)).toEqual(["Other", "Shop: open?", "req-a", "folder", "req-in-folder", "example-1", "example-2", "req-b", "Staging"]);
    expect([file.fileName, file.skipped]).toEqual(["Team.velloran.json", 1]);
    const imported = importNativeExport(JSON.parse(file.contents));
    expect(imported).toMatchObject({ kind: "workspace", name: "Team", warnings: [] });
    expect(imported.items).toHaveLength(9);
  });

  it("names a workspace whose name cannot be decrypted, and writes no items when none can be", async () => {
    await workspace([
      ["c", "collection", null, "a0", UNREADABLE],
      ["r", "request", "c", "a0"],
      ["e", "environment", null, "a1", UNREADABLE],
    ]);
    const file = await exportOf({ target: { kind: "workspace" }, workspaceName: null });
    expect(file.fileName).toBe("Encrypted workspace.velloran.json");
    expect(itemIds(file.contents)).toEqual([]);
    expect(file.skipped).toBe(2);
  });

  it("is sealed with the passphrase when one is given", async () => {
    await workspace(SHOP.map((item) => [...item]));
    const target = { kind: "collection", itemId: "Shop: open?" } as const;
    const [plain, sealed] = await Promise.all([exportOf({ target }), exportOf({ target, passphrase: "export passphrase" })]);
    expect(sealed.fileName).toBe(plain.fileName);
    const document: unknown = JSON.parse(sealed.contents);
    expect(Object.keys(document as object)).toEqual(["format", "version", "encrypted", "kdf", "nonce", "data"]);
    expect(sealed.contents).not.toContain("req-a");
    const opened = await unlockEncryptedExport(document, "export passphrase", inThreadKeyOps);
    const names = (result: ReturnType<typeof importNativeExport>) => result.items.map((item) => (item.payload as { name: string }).name);
    expect(names(opened)).toEqual(names(importNativeExport(JSON.parse(plain.contents))));
  });
});

describe("Postman files", () => {
  it("holds a collection, named with the collection suffix", async () => {
    await workspace(SHOP.map((item) => [...item]));
    const file = await exportOf({ target: { kind: "collection", itemId: "Shop: open?" }, format: "postman" });
    expect(file.fileName).toBe("Shop_ open_.postman_collection.json");
    expect(file.skipped).toBe(1);
    const names = importPostmanCollection(file.contents).items.map((item) => (item.payload as { name: string }).name);
    expect(names).toEqual(["Shop: open?", "req-a", "folder", "req-in-folder", "example-1", "example-2", "req-b"]);
  });

  it("holds an environment, named with the environment suffix", async () => {
    await workspace(SHOP.map((item) => [...item]));
    const file = await exportOf({ target: { kind: "environment", itemId: "Staging" }, format: "postman" });
    expect(file.fileName).toBe("Staging.postman_environment.json");
    expect(JSON.parse(file.contents)).toMatchObject({ id: "Staging", name: "Staging", _postman_exported_using: "Velloran/0.11.4" });
  });

  it.each([
    ["a workspace", { kind: "workspace" }, "Workspaces export in the Velloran format."],
    ["a collection that cannot be decrypted", { kind: "collection", itemId: "c" }, "Nothing to export."],
    ["an item that is not there", { kind: "collection", itemId: "missing" }, "Nothing to export."],
    ["an environment target that is a collection", { kind: "environment", itemId: "d" }, "Nothing to export."],
  ] as const)("refuses %s", async (_case, target, message) => {
    await workspace([
      ["c", "collection", null, "a0", UNREADABLE],
      ["d", "collection", null, "a1"],
    ]);
    await expect(exportOf({ target, format: "postman" })).rejects.toThrow(expect.objectContaining({ name: "ExportError", message }));
  });
});
