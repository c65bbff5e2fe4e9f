import { describe, expect, it } from "vitest";
import { parsePayload } from "../shared/records/payloadSchemas";
import type { ItemType } from "../shared/records/enums";
import type { SyncItem } from "../sync/item";
import { hasScripts, scriptChain } from "./chain";

function item(id: string, type: ItemType, parentId: string | null, payload: object, deleted = false): SyncItem {
  return {
    id,
    workspaceId: "w",
    type,
    parentId,
    collectionId: "c",
    sortKey: "a0",
    version: 1,
    seq: 1,
    deleted,
    updatedAt: "2026-01-01T00:00:00.000Z",
    updatedBy: "u",
    payload: parsePayload(type, payload),
  };
}

const scripts = (preRequest: string, postResponse: string) => ({ preRequest, postResponse });
const request = parsePayload("request", { name: "Req", scripts: scripts("", "req post") });
const items = [
  item("c", "collection", null, { name: "Col", scripts: scripts("col pre", "") }),
  item("f", "folder", "c", { name: "Folder", scripts: scripts("folder pre", "folder post") }),
  item("r", "request", "f", { name: "Stored", scripts: scripts("old", "old") }),
];

describe("scriptChain", () => {
  it("lists collection, folders and request in the same order for both phases", () => {
    expect(scriptChain({ items, drafts: new Map() }, "r", request)).toEqual({
      pre: [
        { itemId: "c", name: "Col", code: "col pre" },
        { itemId: "f", name: "Folder", code: "folder pre" },
        { itemId: "r", name: "Req", code: "" },
      ],
      post: [
        { itemId: "c", name: "Col", code: "" },
        { itemId: "f", name: "Folder", code: "folder post" },
        { itemId: "r", name: "Req", code: "req post" },
      ],
    });
  });

  it("takes an open draft's scripts over the stored ones", () => {
    const drafts = new Map([["f", parsePayload("folder", { name: "Draft folder", scripts: scripts("draft pre", "") })]]);
    expect(scriptChain({ items, drafts }, "r", request).pre[1]).toEqual({ itemId: "f", name: "Draft folder", code: "draft pre" });
  });

  it("gives an unsaved draft request only its own scripts", () => {
    const chain = scriptChain({ items, drafts: new Map() }, "draft:0192", request);
    expect(chain.pre).toHaveLength(1);
    expect(chain.post).toEqual([{ itemId: "draft:0192", name: "Req", code: "req post" }]);
  });

  it("skips deleted ancestors", () => {
    const withDeleted = [items[0]!, { ...items[1]!, deleted: true }, items[2]!];
    expect(scriptChain({ items: withDeleted, drafts: new Map() }, "r", request).pre).toHaveLength(1);
  });
});

describe("hasScripts", () => {
  it.each([
    [["", "  \n\t"], false],
    [["", " x "], true],
  ])("answers for codes %o", (codes, expected) => {
    const refs = codes.map((code) => ({ itemId: "i", name: "n", code }));
    expect(hasScripts({ pre: refs, post: [] })).toBe(expected);
    expect(hasScripts({ pre: [], post: refs })).toBe(expected);
  });
});
