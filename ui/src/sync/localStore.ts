// The user's local store over the host's SQLite database. User content is sealed per row under
// the user's local key; a row that does not open for this user is skipped.
import type { ItemOp } from "../shared/api/requests";
import type { LocalStoreFactory, SqlConnection } from "../platform/bridgeTypes";
import { nextTask } from "../shared/nextTask";
import { createRowCipher, getLocalDbKey, holdSealed, type RowCipher } from "./localStoreCipher";
import { inThreadSealer, workerSealer, type RowSealer } from "./rowSealer";
import {
  HISTORY_LIMIT,
  workspaceKvKeys,
  type HistoryEntry,
  type LocalStore,
  type OutboxRow,
  type RowOpener,
  type SealedPart,
  type StoredItem,
  type StoredRow,
} from "./localStoreTypes";

type Row = Record<string, unknown>;

export const MAX_STATEMENT_VALUES = 8000;
export const MAX_STATEMENT_BYTES = 8_388_608;
const OUTBOX_ADD_TRIES = 3;
/** Rows of the items table read per statement when a workspace is loaded; the first read is smaller, to show something soon. */
export const LOAD_PAGE_ROWS = 1000;
export const FIRST_LOAD_PAGE_ROWS = 200;
/** The longest a load opens rows without letting the page draw (the first rows, say) and answer input. */
const LOAD_SLICE_MS = 8;
/** How long a first page read ahead of its load is kept for it. */
const READ_AHEAD_MS = 10_000;

const estimatedSize = (value: unknown): number => (typeof value === "string" ? value.length : 8);

/**
 * Writes rows as multi-row statements: at most floor(8000 / columns) rows and about 8 MiB of
 * values each. Each chunk is its own statement.
 */
export async function insertRows(
  connection: SqlConnection,
  head: string,
  columns: number,
  rows: readonly (readonly unknown[])[],
): Promise<void> {
  const maxRows = Math.max(1, Math.floor(MAX_STATEMENT_VALUES / columns));
  const group = `(${new Array<string>(columns).fill("?").join(", ")})`;
  let chunk: (readonly unknown[])[] = [];
  let size = 0;
  const flush = async () => {
    if (chunk.length === 0) return;
    const statement = `${head} VALUES ${new Array<string>(chunk.length).fill(group).join(", ")}`;
    const values = chunk.flat();
    chunk = [];
    size = 0;
    await connection.execute(statement, values);
  };
  for (const row of rows) {
    const rowSize = row.reduce<number>((sum, value) => sum + estimatedSize(value), 0);
    if (chunk.length >= maxRows || (chunk.length > 0 && size + rowSize > MAX_STATEMENT_BYTES)) await flush();
    chunk.push(row);
    size += rowSize;
  }
  await flush();
}

const queues = new WeakMap<SqlConnection, Promise<unknown>>();
/**
 * The next outbox id per connection, once read from the database. Adds on a connection run one
 * after another, so only an insert by some other connection can take it first: that insert
 * fails, and the next try reads the id afresh.
 */
const nextOutboxIds = new WeakMap<SqlConnection, number>();

/** Runs tasks on one connection one after another; a failure reaches only its own caller. */
export function serialiseOnConnection<T>(connection: SqlConnection, task: () => Promise<T>): Promise<T> {
  const previous = queues.get(connection) ?? Promise.resolve();
  const run = previous.then(task, task);
  queues.set(
    connection,
    run.catch(() => undefined),
  );
  return run;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const numberOrNull = (value: unknown): number | null => (typeof value === "number" ? value : null);

const ITEM_COLUMNS =
  "id, workspace_id, type, parent_id, collection_id, sort_key, version, seq, payload_json, deleted, updated_at";

/** `seal` seals the items and outbox rows written (the cipher itself, unless given). */
export function createLocalStore(connection: SqlConnection, cipher: RowCipher, userId: string, seal: RowSealer = inThreadSealer(cipher)): LocalStore {
  const db = connection;
  const kvKey = (name: string) => `${userId}:${name}`;

  /**
   * The sealed part of an items row (its text, or the form `storedRowOf` holds), or undefined
   * when it does not open or has the wrong shape.
   */
  const openPart: RowOpener = (id, text) => {
    const sealed = cipher.decrypt("items", id, text);
    if (!isObject(sealed) || typeof sealed.updatedBy !== "string") return undefined;
    if (sealed.payload !== null && !isObject(sealed.payload)) return undefined;
    return { payload: sealed.payload, updatedBy: sealed.updatedBy };
  };

  /** `openPart` of the row's sealed column. */
  function openItem(row: Row): SealedPart | undefined {
    return row.payload_json === null || row.payload_json === undefined ? undefined : openPart(String(row.id), row.payload_json);
  }

  /** The plain columns of an items row. */
  const plainOf = (row: Row): Omit<StoredItem, "payload" | "updatedBy"> => ({
    id: String(row.id),
    workspaceId: String(row.workspace_id),
    type: row.type as StoredItem["type"],
    parentId: textOrNull(row.parent_id),
    collectionId: textOrNull(row.collection_id),
    sortKey: String(row.sort_key),
    version: Number(row.version),
    seq: Number(row.seq),
    deleted: Number(row.deleted) !== 0,
    updatedAt: String(row.updated_at),
  });

  /** The stored item of an items row, or undefined when its sealed part does not open. */
  function storedItemOf(row: Row): StoredItem | undefined {
    const sealed = openItem(row);
    return sealed && { ...plainOf(row), payload: sealed.payload, updatedBy: sealed.updatedBy };
  }

  /** The row with its sealed part held compactly, for `openPart`; undefined for a row without one. */
  function storedRowOf(row: Row): StoredRow | undefined {
    const text: unknown = row.payload_json;
    if (text === null || text === undefined) return undefined;
    const held = plainOf(row) as StoredRow;
    held.sealed = typeof text === "string" ? holdSealed(text) : text;
    return held;
  }

  function openOps(row: Row): ItemOp[] | undefined {
    const ops = cipher.decrypt("outbox", String(row.id), row.op_json);
    return Array.isArray(ops) ? (ops as ItemOp[]) : undefined;
  }

  function openHistory(row: Row): HistoryEntry | undefined {
    const id = String(row.id);
    const sealed = cipher.decrypt("history", id, row.request_json);
    if (!isObject(sealed) || typeof sealed.name !== "string" || !isObject(sealed.request)) return undefined;
    let response: Record<string, unknown> | null = null;
    if (row.response_meta_json !== null) {
      const opened = cipher.decrypt("history", id, row.response_meta_json);
      if (!isObject(opened)) return undefined;
      response = opened;
    }
    let preview: string | null = null;
    if (row.response_body_preview !== null) {
      const opened = cipher.decrypt("history", id, row.response_body_preview);
      if (typeof opened !== "string") return undefined;
      preview = opened;
    }
    return {
      id,
      workspaceId: String(row.workspace_id),
      requestItemId: textOrNull(row.request_item_id),
      name: sealed.name,
      method: String(row.method),
      url: String(row.url),
      status: numberOrNull(row.status),
      durationMs: numberOrNull(row.duration_ms),
      sizeBytes: numberOrNull(row.size_bytes),
      error: textOrNull(row.error),
      request: sealed.request,
      response,
      responseBodyPreview: preview,
      createdAt: String(row.created_at),
    };
  }

  const toOutboxRow = (row: Row, ops: ItemOp[]): OutboxRow => ({
    id: Number(row.id),
    workspaceId: String(row.workspace_id),
    ops,
    createdAt: String(row.created_at),
    attempts: Number(row.attempts),
    lastError: textOrNull(row.last_error),
  });

  async function nextOutboxId(): Promise<number> {
    const known = nextOutboxIds.get(db);
    if (known !== undefined) return known;
    const [counter] = await db.select<Row>("SELECT seq FROM sqlite_sequence WHERE name = 'outbox'");
    const [largest] = await db.select<Row>("SELECT MAX(id) AS id FROM outbox");
    return Math.max(Number(counter?.seq ?? 0), Number(largest?.id ?? 0)) + 1;
  }

  /** Ids of the workspace's rows in `table` whose sealed column opens for this user. */
  async function ownRowIds(table: "items" | "outbox", workspaceId: string): Promise<unknown[]> {
    const column = table === "items" ? "payload_json" : "op_json";
    const rows = await db.select<Row>(`SELECT id, ${column} AS sealed FROM ${table} WHERE workspace_id = ?`, [workspaceId]);
    return rows.filter((row) => cipher.decrypt(table, String(row.id), row.sealed) !== undefined).map((row) => row.id);
  }

  async function deleteByIds(table: "items" | "outbox", ids: readonly unknown[]): Promise<void> {
    for (let start = 0; start < ids.length; start += MAX_STATEMENT_VALUES) {
      const part = ids.slice(start, start + MAX_STATEMENT_VALUES);
      await db.execute(`DELETE FROM ${table} WHERE id IN (${part.map(() => "?").join(", ")})`, part);
    }
  }

  /** A page of the workspace's items rows, by row id. */
  const itemRows = (workspaceId: string, after: number, size: number): Promise<{ rows: Row[]; size: number }> =>
    db
      .select<Row>(`SELECT rowid AS row_id, ${ITEM_COLUMNS} FROM items WHERE rowid > ? AND workspace_id = ? ORDER BY rowid LIMIT ${size}`, [after, workspaceId])
      .then((rows) => ({ rows, size }));

  /** First pages read before their workspace is loaded (`readItemsAhead`); any write to the items drops them. */
  const firstPages = new Map<string, Promise<{ rows: Row[]; size: number }>>();

  return {
    readItemsAhead(workspaceId) {
      if (firstPages.has(workspaceId)) return;
      const first = itemRows(workspaceId, Number.MIN_SAFE_INTEGER, FIRST_LOAD_PAGE_ROWS);
      first.catch(() => undefined);
      firstPages.set(workspaceId, first);
      // Only for the load that is about to come: a later one reads afresh.
      setTimeout(() => firstPages.get(workspaceId) === first && firstPages.delete(workspaceId), READ_AHEAD_MS);
    },

    persistence: {
      async loadItems(workspaceId, each) {
        const items: StoredItem[] = [];
        const ahead = firstPages.get(workspaceId);
        firstPages.delete(workspaceId);
        // Read in pages by row id, so a large workspace never holds all its sealed rows at once (nor
        // one huge answer from the host). The next page is asked for before this one is opened: the
        // host reads it meanwhile. Rows are opened in slices of a few milliseconds, so that the
        // interface renders between them rather than once all are in. Items handed to `each` are
        // opened by the engine when first read.
        for (let next: Promise<{ rows: Row[]; size: number }> | null = ahead ?? itemRows(workspaceId, Number.MIN_SAFE_INTEGER, FIRST_LOAD_PAGE_ROWS); next; ) {
          const { rows, size }: { rows: Row[]; size: number } = await next;
          // The wait for the page gave the page's thread away: its rows start a slice of their own.
          let sliceStart = performance.now();
          next = rows.length < size ? null : itemRows(workspaceId, Number(rows.at(-1)!.row_id), LOAD_PAGE_ROWS);
          next?.catch(() => undefined);
          for (const row of rows) {
            if (performance.now() - sliceStart > LOAD_SLICE_MS) {
              await nextTask();
              sliceStart = performance.now();
            }
            if (each) {
              const held = storedRowOf(row);
              if (held) each(held, openPart);
            } else {
              const item = storedItemOf(row);
              if (item) items.push(item);
            }
          }
        }
        return items;
      },

      async saveItems(workspaceId, items) {
        firstPages.clear();
        const byId = new Map<string, StoredItem>();
        for (const item of items) {
          byId.delete(item.id);
          byId.set(item.id, item);
        }
        const kept = [...byId.values()];
        const sealed = await seal(
          "items",
          kept.map((item) => [item.id, { payload: item.payload, updatedBy: item.updatedBy }] as const),
        );
        const rows = kept.map((item, i) => [
          item.id,
          workspaceId,
          item.type,
          item.parentId,
          item.collectionId,
          item.sortKey,
          item.version,
          item.seq,
          sealed[i],
          item.deleted ? 1 : 0,
          item.updatedAt,
        ]);
        await insertRows(db, `INSERT OR REPLACE INTO items (${ITEM_COLUMNS})`, 11, rows);
      },

      async getLastSeq(workspaceId) {
        const [state] = await db.select<Row>("SELECT last_seq FROM sync_state WHERE workspace_id = ?", [workspaceId]);
        const lastSeq = Number(state?.last_seq ?? 0);
        if (lastSeq === 0) return 0;
        // A newest row that does not open (written under another key) means the cache cannot be
        // trusted: start the pull from the beginning.
        const [newest] = await db.select<Row>(
          "SELECT id, payload_json FROM items WHERE workspace_id = ? ORDER BY rowid DESC LIMIT 1",
          [workspaceId],
        );
        return newest && !openItem(newest) ? 0 : lastSeq;
      },

      async setLastSeq(workspaceId, seq) {
        await db.execute(
          "INSERT INTO sync_state (workspace_id, last_seq, last_pulled_at) VALUES (?, ?, ?) " +
            "ON CONFLICT (workspace_id) DO UPDATE SET last_seq = excluded.last_seq, last_pulled_at = excluded.last_pulled_at",
          [workspaceId, seq, new Date().toISOString()],
        );
      },

      outbox: {
        add: (workspaceId, batch) =>
          serialiseOnConnection(db, async () => {
            // The id is part of the row's label, so it is chosen before the insert. Ids are never
            // reused: the autoincrement counter remembers ids of rows already removed.
            for (let attempt = 1; ; attempt++) {
              const id = await nextOutboxId();
              try {
                const [sealed] = await seal("outbox", [[String(id), batch.ops]]);
                await db.execute(
                  "INSERT INTO outbox (id, workspace_id, op_json, created_at, attempts, last_error) VALUES (?, ?, ?, ?, 0, NULL)",
                  [id, workspaceId, sealed, batch.createdAt],
                );
                nextOutboxIds.set(db, id + 1);
                return { id, workspaceId, ops: [...batch.ops], createdAt: batch.createdAt, attempts: 0, lastError: null };
              } catch (error) {
                nextOutboxIds.delete(db);
                if (attempt >= OUTBOX_ADD_TRIES) throw error;
              }
            }
          }),

        async peek(workspaceId, limit) {
          const rows = await db.select<Row>(
            "SELECT id, workspace_id, op_json, created_at, attempts, last_error FROM outbox WHERE workspace_id = ? ORDER BY id ASC",
            [workspaceId],
          );
          const kept: OutboxRow[] = [];
          for (const row of rows) {
            if (limit !== undefined && kept.length >= limit) break;
            const ops = openOps(row);
            if (ops) kept.push(toOutboxRow(row, ops));
          }
          return kept;
        },

        async remove(rowId) {
          await db.execute("DELETE FROM outbox WHERE id = ?", [rowId]);
        },

        async markFailed(rowId, error) {
          await db.execute("UPDATE outbox SET attempts = attempts + 1, last_error = ? WHERE id = ?", [error, rowId]);
        },
      },
    },

    history: {
      async add(entry) {
        const label = entry.id;
        await db.execute(
          "INSERT OR REPLACE INTO history (id, user_id, workspace_id, request_item_id, method, url, status, duration_ms, " +
            "size_bytes, error, request_json, response_meta_json, response_body_preview, created_at) " +
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          [
            entry.id,
            userId,
            entry.workspaceId,
            entry.requestItemId,
            entry.method,
            entry.url,
            entry.status,
            entry.durationMs,
            entry.sizeBytes,
            entry.error,
            cipher.encrypt("history", label, { name: entry.name, request: entry.request }),
            entry.response === null ? null : cipher.encrypt("history", label, entry.response),
            entry.responseBodyPreview === null ? null : cipher.encrypt("history", label, entry.responseBodyPreview),
            entry.createdAt,
          ],
        );
        await db.execute(
          "DELETE FROM history WHERE user_id = ? AND workspace_id = ? AND rowid NOT IN (" +
            "SELECT rowid FROM history WHERE user_id = ? AND workspace_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ?)",
          [userId, entry.workspaceId, userId, entry.workspaceId, HISTORY_LIMIT],
        );
      },

      async list(workspaceId) {
        const rows = await db.select<Row>(
          "SELECT * FROM history WHERE user_id = ? AND workspace_id = ? ORDER BY created_at DESC, rowid DESC",
          [userId, workspaceId],
        );
        return rows.map(openHistory).filter((entry): entry is HistoryEntry => entry !== undefined);
      },

      async remove(entryId) {
        await db.execute("DELETE FROM history WHERE user_id = ? AND id = ?", [userId, entryId]);
      },

      async clear(workspaceId) {
        await db.execute("DELETE FROM history WHERE user_id = ? AND workspace_id = ?", [userId, workspaceId]);
      },
    },

    favourites: {
      async list(workspaceId) {
        const rows = await db.select<Row>(
          "SELECT item_id FROM favourites_cache WHERE user_id = ? AND workspace_id = ? ORDER BY rowid",
          [userId, workspaceId],
        );
        return rows.map((row) => String(row.item_id));
      },

      replace: (workspaceId, itemIds) =>
        serialiseOnConnection(db, async () => {
          const ids = [...new Set(itemIds)];
          await insertRows(
            db,
            "INSERT OR REPLACE INTO favourites_cache (user_id, workspace_id, item_id)",
            3,
            ids.map((id) => [userId, workspaceId, id]),
          );
          await db.execute(
            "DELETE FROM favourites_cache WHERE user_id = ? AND workspace_id = ? AND item_id NOT IN (SELECT value FROM json_each(?))",
            [userId, workspaceId, JSON.stringify(ids)],
          );
        }),
    },

    kv: {
      async get(name) {
        const key = kvKey(name);
        const [row] = await db.select<Row>("SELECT value FROM kv WHERE key = ?", [key]);
        if (!row) return null;
        const value = cipher.decrypt("kv", key, row.value);
        return typeof value === "string" ? value : null;
      },
      async set(name, value) {
        const key = kvKey(name);
        await db.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", [key, cipher.encrypt("kv", key, value)]);
      },
      async delete(name) {
        await db.execute("DELETE FROM kv WHERE key = ?", [kvKey(name)]);
      },
    },

    async forgetWorkspace(workspaceId) {
      firstPages.clear();
      // Items and outbox rows carry no user column; a row is this user's when it opens under this
      // user's key. Another user of the device keeps their unsent changes and cached items.
      await deleteByIds("items", await ownRowIds("items", workspaceId));
      await db.execute("DELETE FROM sync_state WHERE workspace_id = ?", [workspaceId]);
      await deleteByIds("outbox", await ownRowIds("outbox", workspaceId));
      await db.execute("DELETE FROM history WHERE user_id = ? AND workspace_id = ?", [userId, workspaceId]);
      await db.execute("DELETE FROM favourites_cache WHERE user_id = ? AND workspace_id = ?", [userId, workspaceId]);
      const keys = workspaceKvKeys(workspaceId).map(kvKey);
      await db.execute(`DELETE FROM kv WHERE key IN (${keys.map(() => "?").join(", ")})`, keys);
    },
  };
}

/** Whether the database holds values or history of the user, which only the user's key opens. */
async function hasUserRows(db: SqlConnection, userId: string): Promise<boolean> {
  const prefix = `${userId}:`;
  const [row] = await db.select<{ found: number }>(
    "SELECT EXISTS (SELECT 1 FROM kv WHERE substr(key, 1, ?) = ?) OR EXISTS (SELECT 1 FROM history WHERE user_id = ?) AS found",
    [prefix.length, prefix, userId],
  );
  return row?.found === 1;
}

/** How the bridge makes the user's store once the database is loaded and the key is read. */
export const localStoreFactory: LocalStoreFactory<LocalStore> = {
  readKey: (secureStore, userId, database) => getLocalDbKey(secureStore, userId, async () => hasUserRows(await database(), userId)),
  create: (connection, key, userId) => {
    const cipher = createRowCipher(key);
    const seal =
      typeof Worker === "undefined"
        ? undefined
        : workerSealer(key, cipher, () => new Worker(new URL("./rowSealWorker.ts", import.meta.url), { type: "module" }));
    return createLocalStore(connection, cipher, userId, seal);
  },
};
