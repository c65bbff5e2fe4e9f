import { describe, expect, it } from "vitest";
import { authSource, syncItem } from "./auth.testkit";
import { authChain, resolveAuth } from "./authChain";
import { defaultAuth } from "../shared/records/authConfig";

const COLLECTION = "c";
const FOLDER = "f";
const INNER = "g";
const REQUEST = "r";

function workspace(collectionAuth: unknown, folderAuth: unknown = { type: "inherit" }, innerAuth: unknown = { type: "inherit" }) {
  return [
    syncItem(COLLECTION, "collection", null, { name: "Shop API", auth: collectionAuth }),
    syncItem(FOLDER, "folder", COLLECTION, { name: "Orders", auth: folderAuth }),
    syncItem(INNER, "folder", FOLDER, { name: "Refunds", auth: innerAuth }),
    syncItem(REQUEST, "request", INNER, { name: "Refund", auth: { type: "inherit" } }),
  ];
}

const bearer = { type: "bearer", token: "t0k" };

describe("inheritance", () => {
  it.each([
    ["inherits through folders to the collection", workspace(bearer), { type: "inherit" }, "bearer", "Shop API"],
    ["takes the collection's none as the source", workspace({ type: "none" }), { type: "inherit" }, "none", "Shop API"],
    ["stops at the nearest folder that does not inherit", workspace(bearer, { type: "basic", username: "u" }), { type: "inherit" }, "basic", "Orders"],
    ["uses the request's own type and ignores its ancestors", workspace(bearer), { type: "apikey", key: "k" }, "apikey", null],
  ])("%s", (_name, items, auth, type, sourceName) => {
    const resolved = resolveAuth(authSource(items), REQUEST, defaultAuthOf(auth));
    expect(resolved.auth.type).toBe(type);
    expect(resolved.source?.name ?? null).toBe(sourceName);
  });

  it("lets an open draft of a parent folder count over its stored payload", () => {
    const drafts = new Map([[FOLDER, { name: "Orders (draft)", auth: { type: "basic", username: "d", password: "p" } }]]);
    const resolved = resolveAuth(authSource(workspace(bearer), { drafts }), REQUEST, defaultAuth("inherit"));
    expect(resolved).toEqual({
      auth: { type: "basic", username: "d", password: "p" },
      source: { id: FOLDER, type: "folder", name: "Orders (draft)" },
    });
  });

  it("gives none without a source to an item with no ancestors, and skips items without a payload or deleted ones", () => {
    expect(resolveAuth(authSource([]), "draft:1", defaultAuth("inherit"))).toEqual({ auth: { type: "none" }, source: null });
    const items = workspace(bearer);
    items[2] = { ...items[2]!, payload: null };
    expect(authChain(authSource(items), REQUEST).map((e) => e.id)).toEqual([FOLDER, COLLECTION]);
    items[1] = { ...items[1]!, deleted: true };
    expect(authChain(authSource(items), REQUEST)).toEqual([]);
  });
});

function defaultAuthOf(auth: { type: string }) {
  return { ...defaultAuth(auth.type as "none"), ...auth } as ReturnType<typeof defaultAuth>;
}
