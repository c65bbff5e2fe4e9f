// Favourites against the real development service, cached in a real SQLite local store.
import { describe, expect, it } from "vitest";
import { encodeItemPayload } from "../../crypto/envelope";
import { KeyRing } from "../../crypto/keyRing";
import type { ItemType } from "../../shared/records/enums";
import { parsePayload } from "../../shared/records/payloadSchemas";
import { newId } from "../../shared/variables/ids";
import { createLocalStore } from "../../sync/localStore";
import { createRowCipher } from "../../sync/localStoreCipher";
import { openTestDatabase } from "../../sync/localStore.testkit";
import { sharedWorkspace, signedInUser, type SignedInUser } from "../../sync/syncService.testkit";
import { suiteService } from "../workspaces/workspaces.testkit";
import { favouritesActions, useFavouritesStore, type FavouritesSource } from "./favouritesStore";

const suite = suiteService("favourites");

/** A user with a workspace holding one collection with two requests, and a local store of their own. */
async function setUp(name: string) {
  const user = await signedInUser(suite.service, name);
  const ws = await sharedWorkspace(suite.service, user);
  const keyRing = new KeyRing();
  keyRing.set(ws, 1, new Uint8Array(32).fill(3));
  const put = (type: ItemType, parentId: string | null, payload: Record<string, unknown>) => {
    const id = newId();
    const sealed = encodeItemPayload({ workspaceId: ws, itemId: id, type, keyRing }, parsePayload(type, payload));
    return { id, op: { op: "upsert" as const, id, type, parentId, sortKey: "a0", payload: sealed, baseVersion: 0 } };
  };
  const collection = put("collection", null, { name: "Shop" });
  const a = put("request", collection.id, { name: "A" });
  const b = put("request", collection.id, { name: "B" });
  await user.api.items.batch(ws, [collection.op, a.op, b.op]);
  const local = createLocalStore(openTestDatabase().connection, createRowCipher(new Uint8Array(32).fill(9)), user.id);
  const source: FavouritesSource = { api: user.api, cache: async () => local.favourites };
  return { user, ws, source, cache: local.favourites, a: a.id, b: b.id, collection: collection.id };
}

const shown = () => [...useFavouritesStore.getState().ids].sort();
const onService = async (user: SignedInUser, ws: string) => (await user.api.favourites.list(ws)).favourites.map((f) => f.itemId).sort();
const fail = (method: string, path: string, extra: Record<string, unknown> = { status: 500 }) =>
  suite.service.dev("POST", "/dev/faults", { faults: [{ method, path, ...extra }] });

/** Every set the store shows while `run` runs. */
async function watch(run: () => Promise<unknown>): Promise<string[][]> {
  const seen: string[][] = [];
  const stop = useFavouritesStore.subscribe((s) => seen.push([...s.ids].sort()));
  try {
    await run();
  } finally {
    stop();
  }
  return seen;
}

describe("loading", () => {
  it("shows the cached favourites first, then the service's, and caches those", async () => {
    const s = await setUp("fav-load");
    await s.user.api.favourites.add(s.a);
    await s.cache.replace(s.ws, [s.b]);
    const seen = await watch(() => favouritesActions.load(s.user.id, s.ws, s.source));
    expect(seen).toEqual([[], [s.b], [s.a]]);
    expect(useFavouritesStore.getState().owner).toEqual({ userId: s.user.id, workspaceId: s.ws });
    expect(await s.cache.list(s.ws)).toEqual([s.a]);
  });

  it("keeps the cached favourites when the service can't be reached, and none when the cache fails too", async () => {
    const s = await setUp("fav-offline");
    await s.user.api.favourites.add(s.a);
    await s.cache.replace(s.ws, [s.b]);
    await fail("GET", "/v1/favourites", { drop: true });
    await favouritesActions.load(s.user.id, s.ws, s.source);
    expect(shown()).toEqual([s.b]);

    await fail("GET", "/v1/favourites", { drop: true });
    await favouritesActions.load(s.user.id, s.ws, { ...s.source, cache: () => Promise.reject(new Error("no database")) });
    expect(shown()).toEqual([]);
  });

  it("drops the answers for a workspace that is no longer the one loaded", async () => {
    const first = await setUp("fav-stale-1");
    const second = await setUp("fav-stale-2");
    await first.user.api.favourites.add(first.a);
    await second.user.api.favourites.add(second.b);
    const late = favouritesActions.load(first.user.id, first.ws, first.source);
    const now = favouritesActions.load(second.user.id, second.ws, second.source);
    await Promise.all([late, now]);
    expect(shown()).toEqual([second.b]);
    expect(await first.cache.list(first.ws)).toEqual([]);

    // A toggle's failure that comes back after the switch leaves the new workspace alone.
    await favouritesActions.load(first.user.id, first.ws, first.source);
    await fail("PUT", `/v1/favourites/${first.b}`);
    const toggled = favouritesActions.toggle(first.b);
    const switched = favouritesActions.load(second.user.id, second.ws, second.source);
    await Promise.all([toggled, switched]);
    expect(shown()).toEqual([second.b]);
  });
});

describe("toggling", () => {
  it("adds and removes on the service and in the cache", async () => {
    const s = await setUp("fav-toggle");
    await favouritesActions.load(s.user.id, s.ws, s.source);
    await favouritesActions.toggle(s.a);
    await favouritesActions.toggle(s.collection);
    expect(shown()).toEqual([s.a, s.collection].sort());
    expect(await onService(s.user, s.ws)).toEqual([s.a, s.collection].sort());
    await favouritesActions.toggle(s.a);
    expect(shown()).toEqual([s.collection]);
    expect(await onService(s.user, s.ws)).toEqual([s.collection]);
    expect(await s.cache.list(s.ws)).toEqual([s.collection]);
  });

  it("shows a refused favourite starred for a moment, then unstarred again", async () => {
    const s = await setUp("fav-refused");
    await favouritesActions.load(s.user.id, s.ws, s.source);
    await fail("PUT", `/v1/favourites/${s.a}`);
    expect(await watch(() => favouritesActions.toggle(s.a))).toEqual([[s.a], []]);
    expect(await s.cache.list(s.ws)).toEqual([]);

    await favouritesActions.toggle(s.b);
    await fail("DELETE", `/v1/favourites/${s.b}`, { drop: true });
    expect(await watch(() => favouritesActions.toggle(s.b))).toEqual([[], [s.b]]);
    expect(await onService(s.user, s.ws)).toEqual([s.b]);
  });

  it("keeps the latest toggle when an earlier one of the same item fails after it", async () => {
    const s = await setUp("fav-race");
    await favouritesActions.load(s.user.id, s.ws, s.source);
    await fail("PUT", `/v1/favourites/${s.a}`);
    // Star, unstar, star again: the first star fails once the others are on their way.
    await Promise.all([favouritesActions.toggle(s.a), favouritesActions.toggle(s.a), favouritesActions.toggle(s.a)]);
    expect(shown()).toEqual([s.a]);
    expect(await onService(s.user, s.ws)).toEqual([s.a]);
    expect(await s.cache.list(s.ws)).toEqual([s.a]);
  });

  it("puts back what the service holds when the last of several toggles fails", async () => {
    const s = await setUp("fav-race-last");
    await favouritesActions.load(s.user.id, s.ws, s.source);
    await fail("DELETE", `/v1/favourites/${s.a}`);
    // Star (kept by the service), unstar (refused): starred, as on the service.
    await Promise.all([favouritesActions.toggle(s.a), favouritesActions.toggle(s.a)]);
    expect(shown()).toEqual([s.a]);
    expect(await onService(s.user, s.ws)).toEqual([s.a]);
  });

  it("does nothing before a workspace is loaded", async () => {
    favouritesActions.reset();
    await favouritesActions.toggle(newId());
    expect(useFavouritesStore.getState()).toMatchObject({ owner: null, ids: new Set() });
  });
});
