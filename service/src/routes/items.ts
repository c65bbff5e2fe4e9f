// Workspace items. Every change takes the workspace's next sequence number, tombstones included,
// so a device that pulls everything after the last number it saw misses nothing.
import type { Ctx } from "../context.js";
import { type Membership, membership, requireRole } from "../access.js";
import type { Routes } from "../http.js";
import * as S from "../schemas.js";
import { fail, iso, parse } from "../util.js";

interface ItemRow {
  workspace_id: string;
  id: string;
  type: S.ItemType;
  parent_id: string | null;
  collection_id: string | null;
  sort_key: string;
  payload: string | null;
  version: number;
  seq: number;
  deleted: number;
  updated_at: string;
  updated_by: string;
}

const ALLOWED_PARENTS: Record<S.ItemType, (S.ItemType | null)[]> = {
  collection: [null],
  environment: [null],
  folder: ["collection", "folder"],
  request: ["collection", "folder"],
  example: ["request"],
};

export function itemRecord(row: ItemRow) {
  return {
    id: row.id,
    workspaceId: row.workspace_id,
    type: row.type,
    parentId: row.parent_id,
    collectionId: row.collection_id,
    sortKey: row.sort_key,
    payload: row.payload === null ? null : (JSON.parse(row.payload) as unknown),
    version: row.version,
    seq: row.seq,
    deleted: row.deleted === 1,
    updatedAt: row.updated_at,
    updatedBy: row.updated_by,
  };
}

type OpResult =
  | { status: "ok"; id: string; item: ReturnType<typeof itemRecord> }
  | { status: "conflict"; id: string; current: ReturnType<typeof itemRecord> }
  | { status: "error"; id: string; code: string; message: string };

function applyBatch(ctx: Ctx, m: Membership, userId: string, ops: S.ItemOp[]): { results: OpResult[]; workspaceSeq: number } {
  const ws = m.ws.id;
  const get = ctx.db.prepare("SELECT * FROM items WHERE workspace_id = ? AND id = ?");
  const load = (id: string) => get.get(ws, id) as ItemRow | undefined;
  const children = ctx.db.prepare("SELECT * FROM items WHERE workspace_id = ? AND parent_id = ?");
  let seq = m.ws.item_seq;
  const now = iso(Date.now());

  const write = ctx.db.prepare(
    `INSERT INTO items (workspace_id, id, type, parent_id, collection_id, sort_key, payload, version, seq, deleted, updated_at, updated_by)
     VALUES (@workspace_id, @id, @type, @parent_id, @collection_id, @sort_key, @payload, @version, @seq, @deleted, @updated_at, @updated_by)
     ON CONFLICT (workspace_id, id) DO UPDATE SET parent_id = excluded.parent_id, collection_id = excluded.collection_id,
       sort_key = excluded.sort_key, payload = excluded.payload, version = excluded.version, seq = excluded.seq,
       deleted = excluded.deleted, updated_at = excluded.updated_at, updated_by = excluded.updated_by`,
  );
  const save = (row: ItemRow) => {
    write.run(row);
    return row;
  };
  const descendants = (id: string): ItemRow[] => {
    const found: ItemRow[] = [];
    const seen = new Set([id]);
    const pending = [id];
    while (pending.length > 0) {
      for (const child of children.all(ws, pending.pop()!) as ItemRow[]) {
        if (seen.has(child.id)) continue;
        seen.add(child.id);
        found.push(child);
        pending.push(child.id);
      }
    }
    return found;
  };

  const results: OpResult[] = [];
  const error = (id: string, code: string, message: string) => results.push({ status: "error", id, code, message });
  for (const op of ops) {
    const current = load(op.id);
    if (op.op === "delete") {
      if (!current) {
        error(op.id, "NOT_FOUND", "Item not found");
      } else if (current.deleted || current.version !== op.baseVersion) {
        results.push({ status: "conflict", id: op.id, current: itemRecord(current) });
      } else {
        for (const row of [current, ...descendants(current.id).filter((d) => !d.deleted)]) {
          save({ ...row, payload: null, deleted: 1, version: row.version + 1, seq: ++seq, updated_at: now, updated_by: userId });
        }
        results.push({ status: "ok", id: op.id, item: itemRecord(load(op.id)!) });
      }
      continue;
    }

    if (op.payload.data.length > S.ENVELOPE_DATA_MAX) {
      error(op.id, "PAYLOAD_TOO_LARGE", `The item is too large to save (over ${S.ENVELOPE_DATA_MAX} characters)`);
      continue;
    }
    if (!current && ctx.db.prepare("SELECT 1 FROM items WHERE id = ?").get(op.id)) {
      error(op.id, "CONFLICT", "That item id is taken");
      continue;
    }
    if (current && (current.deleted || current.version !== op.baseVersion)) {
      results.push({ status: "conflict", id: op.id, current: itemRecord(current) });
      continue;
    }
    if (!current && op.baseVersion !== 0) {
      error(op.id, "NOT_FOUND", "Item not found");
      continue;
    }
    if (current && current.type !== op.type) {
      error(op.id, "INVALID_OP", "An item's type can't change");
      continue;
    }
    const parent = op.parentId === null ? undefined : load(op.parentId);
    const parentType = op.parentId === null ? null : parent && !parent.deleted ? parent.type : undefined;
    if (parentType === undefined || !ALLOWED_PARENTS[op.type].includes(parentType)) {
      error(op.id, "INVALID_PARENT", "This item can't be placed there");
      continue;
    }
    if (current && op.parentId !== null && (op.parentId === op.id || descendants(op.id).some((d) => d.id === op.parentId))) {
      error(op.id, "INVALID_PARENT", "A folder can't be moved into itself");
      continue;
    }
    const collectionId = op.type === "collection" ? op.id : op.type === "environment" ? null : (parent?.collection_id ?? null);
    save({
      workspace_id: ws,
      id: op.id,
      type: op.type,
      parent_id: op.parentId,
      collection_id: collectionId,
      sort_key: op.sortKey,
      payload: JSON.stringify(op.payload),
      version: (current?.version ?? 0) + 1,
      seq: ++seq,
      deleted: 0,
      updated_at: now,
      updated_by: userId,
    });
    if (current && current.collection_id !== collectionId) {
      // A move into another collection: the subtree follows; its versions stay, as no one edited them.
      for (const row of descendants(op.id)) save({ ...row, collection_id: collectionId, seq: ++seq });
    }
    results.push({ status: "ok", id: op.id, item: itemRecord(load(op.id)!) });
  }
  ctx.db.prepare("UPDATE workspaces SET item_seq = ? WHERE id = ?").run(seq, ws);
  return { results, workspaceSeq: seq };
}

export function itemRoutes(ctx: Ctx, r: Routes): void {
  r.authed("GET", "/v1/workspaces/:ws/items", (req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    const { since, limit } = parse(S.PullQuery, req.query);
    const rows = ctx.db
      .prepare("SELECT * FROM items WHERE workspace_id = ? AND seq > ? ORDER BY seq LIMIT ?")
      .all(m.ws.id, since, limit + 1) as ItemRow[];
    const page = rows.slice(0, limit);
    return {
      items: page.map(itemRecord),
      nextSince: page.at(-1)?.seq ?? since,
      hasMore: rows.length > limit,
      workspaceSeq: m.ws.item_seq,
    };
  });

  r.authed("POST", "/v1/workspaces/:ws/items/batch", (req, caller, p) => {
    const { ops } = parse(S.PushRequest, req.body);
    return ctx.db.transaction(() => {
      const m = membership(ctx, p.ws!, caller.user.id);
      requireRole(m, "editor");
      return applyBatch(ctx, m, caller.user.id, ops);
    })();
  }, { bodyLimit: S.BATCH_BODY_LIMIT });

  r.authed("GET", "/v1/favourites", (req, caller) => {
    const { workspaceId } = parse(S.FavouritesQuery, req.query);
    const rows = ctx.db
      .prepare(
        `SELECT f.* FROM favourites f JOIN members m ON m.workspace_id = f.workspace_id AND m.user_id = f.user_id
         WHERE f.user_id = ? AND (? IS NULL OR f.workspace_id = ?) ORDER BY f.created_at`,
      )
      .all(caller.user.id, workspaceId ?? null, workspaceId ?? null) as { item_id: string; workspace_id: string; created_at: string }[];
    return { favourites: rows.map((f) => ({ itemId: f.item_id, workspaceId: f.workspace_id, createdAt: f.created_at })) };
  });

  r.authed("PUT", "/v1/favourites/:itemId", (_req, caller, p) => {
    const item = ctx.db.prepare("SELECT workspace_id FROM items WHERE id = ? AND deleted = 0").get(p.itemId) as
      | { workspace_id: string }
      | undefined;
    if (!item) throw fail.notFound("Item not found");
    membership(ctx, item.workspace_id, caller.user.id);
    ctx.db
      .prepare("INSERT INTO favourites (user_id, item_id, workspace_id, created_at) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING")
      .run(caller.user.id, p.itemId, item.workspace_id, iso(Date.now()));
  });

  r.authed("DELETE", "/v1/favourites/:itemId", (_req, caller, p) => {
    ctx.db.prepare("DELETE FROM favourites WHERE user_id = ? AND item_id = ?").run(caller.user.id, p.itemId);
  });
}
