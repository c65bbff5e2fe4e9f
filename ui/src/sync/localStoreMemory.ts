// The local store without a database: the same interface over maps, for a session in which the
// database cannot be opened. Nothing survives the session.
import {
  HISTORY_LIMIT,
  newestFirst,
  workspaceKvKeys,
  type HistoryEntry,
  type LocalStore,
  type OutboxRow,
  type StoredItem,
} from "./localStoreTypes";

const copy = <T>(value: T): T => structuredClone(value);

export function createMemoryLocalStore(): LocalStore {
  const items = new Map<string, Map<string, StoredItem>>();
  const lastSeqs = new Map<string, number>();
  const outbox = new Map<number, OutboxRow>();
  let nextOutboxId = 1;
  // Oldest first, so later writes win ties when ordering newest first.
  const history = new Map<string, HistoryEntry[]>();
  const favourites = new Map<string, string[]>();
  const values = new Map<string, string>();

  const itemsOf = (workspaceId: string) => {
    let map = items.get(workspaceId);
    if (!map) items.set(workspaceId, (map = new Map()));
    return map;
  };

  function removeHistory(entryId: string): void {
    for (const [workspaceId, entries] of history) {
      history.set(
        workspaceId,
        entries.filter((entry) => entry.id !== entryId),
      );
    }
  }

  return {
    readItemsAhead: () => undefined,
    persistence: {
      loadItems: async (workspaceId) => [...(items.get(workspaceId)?.values() ?? [])].map(copy),
      saveItems: async (workspaceId, saved) => {
        const map = itemsOf(workspaceId);
        for (const item of saved) map.set(item.id, { ...copy(item), workspaceId });
      },
      getLastSeq: async (workspaceId) => lastSeqs.get(workspaceId) ?? 0,
      setLastSeq: async (workspaceId, seq) => {
        lastSeqs.set(workspaceId, seq);
      },
      outbox: {
        add: async (workspaceId, batch) => {
          const row: OutboxRow = {
            id: nextOutboxId++,
            workspaceId,
            ops: copy([...batch.ops]),
            createdAt: batch.createdAt,
            attempts: 0,
            lastError: null,
          };
          outbox.set(row.id, row);
          return copy(row);
        },
        peek: async (workspaceId, limit) => {
          const rows = [...outbox.values()].filter((row) => row.workspaceId === workspaceId).sort((a, b) => a.id - b.id);
          return (limit === undefined ? rows : rows.slice(0, limit)).map(copy);
        },
        remove: async (rowId) => {
          outbox.delete(rowId);
        },
        markFailed: async (rowId, error) => {
          const row = outbox.get(rowId);
          if (row) outbox.set(rowId, { ...row, attempts: row.attempts + 1, lastError: error });
        },
      },
    },

    history: {
      add: async (entry) => {
        removeHistory(entry.id);
        const entries = [...(history.get(entry.workspaceId) ?? []), copy(entry)];
        const kept = new Set(newestFirst(entries).slice(0, HISTORY_LIMIT));
        history.set(
          entry.workspaceId,
          entries.filter((item) => kept.has(item)),
        );
      },
      list: async (workspaceId) => newestFirst(history.get(workspaceId) ?? []).map(copy),
      remove: async (entryId) => removeHistory(entryId),
      clear: async (workspaceId) => {
        history.delete(workspaceId);
      },
    },

    favourites: {
      list: async (workspaceId) => [...(favourites.get(workspaceId) ?? [])],
      replace: async (workspaceId, itemIds) => {
        favourites.set(workspaceId, [...new Set(itemIds)]);
      },
    },

    kv: {
      get: async (name) => values.get(name) ?? null,
      set: async (name, value) => {
        values.set(name, value);
      },
      delete: async (name) => {
        values.delete(name);
      },
    },

    forgetWorkspace: async (workspaceId) => {
      items.delete(workspaceId);
      lastSeqs.delete(workspaceId);
      for (const row of [...outbox.values()]) if (row.workspaceId === workspaceId) outbox.delete(row.id);
      history.delete(workspaceId);
      favourites.delete(workspaceId);
      for (const name of workspaceKvKeys(workspaceId)) values.delete(name);
    },
  };
}
