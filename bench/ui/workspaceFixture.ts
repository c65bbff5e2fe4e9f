// The benchmark workspace, shared by the run in Node and the run in the program's web view:
// 20 collections, 1,000 folders, 18,980 requests of about 1 KB of JSON each, parents first.
import { encodeItemPayload } from "../../ui/src/crypto/envelope";
import { KeyRing } from "../../ui/src/crypto/keyRing";
import type { WorkspaceItem } from "../../ui/src/shared/api/records";
import type { ItemOp } from "../../ui/src/shared/api/requests";
import type { ItemType } from "../../ui/src/shared/records/enums";
import { parsePayload } from "../../ui/src/shared/records/payloadSchemas";
import { newId } from "../../ui/src/shared/variables/ids";
import { freshKeys } from "../../ui/src/sync/sortKeys";

export const COLLECTIONS = 20;
const FOLDERS_PER_COLLECTION = 50;
export const ITEMS = 20_000;
export const USER = "0190d8a4-7c1e-7a00-8000-0000000000aa";
export const localKey = (): Uint8Array => new Uint8Array(32).fill(5);

function requestPayload(i: number) {
  return {
    name: `Operation ${i}`,
    method: i % 2 ? "POST" : "GET",
    url: `{{baseUrl}}/resource${i % 97}/:id/op${i}?page=1&size=20`,
    headers: Array.from({ length: 4 }, (_, h) => ({ id: `h${h}`, key: `X-Header-${h}`, value: "v".repeat(24), enabled: true })),
    body: { mode: "raw", rawLanguage: "json", raw: JSON.stringify({ note: "x".repeat(400), i }) },
  };
}

export function keyRingFor(workspaceId: string): KeyRing {
  const keyRing = new KeyRing();
  keyRing.set(workspaceId, 1, new Uint8Array(32).fill(6));
  return keyRing;
}

/** How many items, collections and folders in each collection. */
export interface WorkspaceShape {
  items: number;
  collections: number;
  foldersPerCollection: number;
  /** When given, only this many requests; the rest of the items are examples of them. */
  requests?: number;
}

const BENCH_SHAPE: WorkspaceShape = { items: ITEMS, collections: COLLECTIONS, foldersPerCollection: FOLDERS_PER_COLLECTION };

/** The workspace as operations, parents first: collections, their folders, then requests spread over the folders. */
export function workspaceOps(workspaceId: string, keyRing: KeyRing, shape: WorkspaceShape = BENCH_SHAPE): ItemOp[] {
  const ops: ItemOp[] = [];
  const keys = freshKeys(shape.items);
  const add = (type: ItemType, parentId: string | null, payload: Record<string, unknown>) => {
    const id = newId();
    const sealed = encodeItemPayload({ workspaceId, itemId: id, type, keyRing }, parsePayload(type, payload));
    ops.push({ op: "upsert", id, type, parentId, sortKey: keys[ops.length]!, payload: sealed, baseVersion: 0 });
    return id;
  };
  const folders: string[] = [];
  for (let c = 0; c < shape.collections; c++) {
    const collection = add("collection", null, { name: `Service ${c}` });
    for (let f = 0; f < shape.foldersPerCollection; f++) folders.push(add("folder", collection, { name: `Resource ${c}.${f}` }));
  }
  const requests: string[] = [];
  const lastRequest = shape.requests === undefined ? shape.items : ops.length + shape.requests;
  for (let r = 0; ops.length < Math.min(shape.items, lastRequest); r++) requests.push(add("request", folders[r % folders.length]!, requestPayload(r)));
  for (let e = 0; ops.length < shape.items; e++) add("example", requests[e % requests.length]!, { name: `Example ${e}`, request: { method: "GET", url: `{{baseUrl}}/resource${e % 97}` }, response: { status: 200, body: JSON.stringify({ ok: true, e }) } });
  return ops;
}

/** The workspace's items as the service once sent them, to be kept in a local store. */
export function workspaceRecords(workspaceId: string): WorkspaceItem[] {
  const now = new Date().toISOString();
  return workspaceOps(workspaceId, keyRingFor(workspaceId)).map((op, i) => {
    if (op.op !== "upsert") throw new Error("upserts only");
    const collectionId = op.type === "collection" ? op.id : null;
    return { id: op.id, workspaceId, type: op.type, parentId: op.parentId, collectionId, sortKey: op.sortKey, payload: op.payload as WorkspaceItem["payload"], version: 1, seq: i + 1, deleted: false, updatedAt: now, updatedBy: USER };
  });
}

/** A service with nothing newer: the first pull answers an empty page. */
export const upToDate = {
  items: {
    changes: async (_ws: string, since: number) => ({ items: [], nextSince: since, hasMore: false, workspaceSeq: since }),
    batch: async () => {
      throw new Error("nothing to send");
    },
  },
};
