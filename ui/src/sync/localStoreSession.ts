// The signed-in user's local store for the session: opened once through the bridge, or, when the
// database or its key cannot be had, an in-memory store for the rest of the session.
import type { Bridge } from "../platform/bridgeTypes";
import { markOnce, STORE_OPEN_MARK } from "../shared/marks";
import { createMemoryLocalStore } from "./localStoreMemory";
import type { LocalStore, Persistence } from "./localStoreTypes";

export interface LocalDataConsoleEntry {
  kind: "error";
  source: "Local data";
  text: string;
}

export type LocalDataConsole = (entry: LocalDataConsoleEntry) => void;

// The store is opened before any console exists (at boot, for the offline cache and the
// encryption state): the line waits for the console.
let reportTo: LocalDataConsole | null = null;
let waiting: LocalDataConsoleEntry[] = [];

/** Where the one line about an unavailable database goes (the program's console); a line that came before it is given to it now. */
export function setLocalDataConsole(sink: LocalDataConsole | null): void {
  reportTo = sink;
  if (!sink) return;
  const lines = waiting;
  waiting = [];
  for (const line of lines) sink(line);
}

function report(entry: LocalDataConsoleEntry): void {
  if (reportTo) reportTo(entry);
  else waiting.push(entry);
}

/** Why the session's store is in memory only (edits and history are not kept on this device), or null. */
let unavailable: string | null = null;
const listeners = new Set<() => void>();
const setUnavailable = (reason: string | null) => {
  if (unavailable === reason) return;
  unavailable = reason;
  for (const listener of listeners) listener();
};

export const localDataUnavailable = {
  get: (): string | null => unavailable,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

let current: { bridge: Bridge<LocalStore>; userId: string; store: Promise<LocalStore> } | null = null;

export function openLocalStore(bridge: Bridge<LocalStore>, userId: string): Promise<LocalStore> {
  if (current && current.bridge === bridge && current.userId === userId) return current.store;
  const store = bridge.localStore.open(userId).then(
    (opened) => {
      markOnce(STORE_OPEN_MARK);
      return opened;
    },
    (error: unknown) => {
      const message = error instanceof Error ? error.message : String(error);
      report({
        kind: "error",
        source: "Local data",
        text: `Local database unavailable (${message}); offline data is off for this session.`,
      });
      setUnavailable(message);
      const memory = createMemoryLocalStore();
      return { ...memory, kv: { ...memory.kv, sessionOnly: true } };
    },
  );
  current = { bridge, userId, store };
  return store;
}

/**
 * Deletes a workspace's rows and values from the user's open store. Nothing is opened for it: a
 * workspace the user had open this session has the store open already.
 */
export async function forgetLocalWorkspace(userId: string, workspaceId: string): Promise<void> {
  if (!current || current.userId !== userId) return;
  await (await current.store).forgetWorkspace(workspaceId);
}

/** At sign-out: the next open starts afresh. */
export function closeLocalStore(): void {
  current = null;
  waiting = [];
  setUnavailable(null);
}

/** A `Persistence` that opens the user's store at once and forwards each call once it is there. */
export function persistenceFor(bridge: Bridge<LocalStore>, userId: string): Persistence {
  const opened = openLocalStore(bridge, userId).then((store) => store.persistence);
  return {
    loadItems: async (workspaceId, each) => (await opened).loadItems(workspaceId, each),
    saveItems: async (workspaceId, items) => (await opened).saveItems(workspaceId, items),
    getLastSeq: async (workspaceId) => (await opened).getLastSeq(workspaceId),
    setLastSeq: async (workspaceId, seq) => (await opened).setLastSeq(workspaceId, seq),
    outbox: {
      add: async (workspaceId, batch) => (await opened).outbox.add(workspaceId, batch),
      peek: async (workspaceId, limit) => (await opened).outbox.peek(workspaceId, limit),
      remove: async (rowId) => (await opened).outbox.remove(rowId),
      markFailed: async (rowId, error) => (await opened).outbox.markFailed(rowId, error),
    },
  };
}
