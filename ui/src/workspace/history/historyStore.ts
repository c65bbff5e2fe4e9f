// The history of requests sent from tabs, per user and workspace: the loaded workspace's entries
// in memory (newest first) and all of them, encrypted, in the user's local store on this device.
import { create } from "zustand";
import { finishBeforeClosing } from "../../platform/beforeClose";
import type { Bridge } from "../../platform/bridgeTypes";
import { resetOnSignOut } from "../../shared/signOutResets";
import { openLocalStore } from "../../sync/localStoreSession";
import { HISTORY_LIMIT, type HistoryEntry, type LocalStore } from "../../sync/localStoreTypes";

export type { HistoryEntry };

export interface HistoryState {
  owner: { userId: string; workspaceId: string } | null;
  entries: HistoryEntry[];
  loaded: boolean;
}

export const useHistoryStore = create<HistoryState>(() => ({ owner: null, entries: [], loaded: false }));

type HistoryRows = LocalStore["history"];
const noStore = () => Promise.reject(new Error("No local store is open"));
let openRows: (userId: string) => Promise<HistoryRows> = noStore;

/** Where the entries are kept: the user's local store, opened through the bridge. */
export function configureHistoryRows(open: ((userId: string) => Promise<HistoryRows>) | null): void {
  openRows = open ?? noStore;
}

export function historyRowsOf(bridge: Bridge<LocalStore>) {
  return async (userId: string) => (await openLocalStore(bridge, userId)).history;
}

/** Runs a local-store call; its failure loses only the stored copy. */
async function withRows<T>(userId: string, task: (rows: HistoryRows) => Promise<T>, fallback: T): Promise<T> {
  try {
    return await task(await openRows(userId));
  } catch {
    return fallback;
  }
}

/** A change of the stored entries, which the window's closing waits for. */
const changeRows = (userId: string, task: (rows: HistoryRows) => Promise<void>) => finishBeforeClosing(withRows(userId, task, undefined));

const isOwner = (userId: string, workspaceId: string) => {
  const owner = useHistoryStore.getState().owner;
  return owner !== null && owner.userId === userId && owner.workspaceId === workspaceId;
};

export const historyActions = {
  async load(userId: string, workspaceId: string): Promise<void> {
    const owner = { userId, workspaceId };
    useHistoryStore.setState({ owner, entries: [], loaded: false });
    const entries = await withRows(userId, (rows) => rows.list(workspaceId), [] as HistoryEntry[]);
    // A load that finishes after the workspace changed is dropped.
    if (useHistoryStore.getState().owner !== owner) return;
    useHistoryStore.setState({ entries: entries.slice(0, HISTORY_LIMIT), loaded: true });
  },

  async record(userId: string, entry: HistoryEntry): Promise<void> {
    if (isOwner(userId, entry.workspaceId)) {
      useHistoryStore.setState(({ entries }) => ({ entries: [entry, ...entries].slice(0, HISTORY_LIMIT) }));
    }
    await changeRows(userId, (rows) => rows.add(entry));
  },

  async remove(userId: string, entryId: string): Promise<void> {
    useHistoryStore.setState(({ entries }) => ({ entries: entries.filter((e) => e.id !== entryId) }));
    await changeRows(userId, (rows) => rows.remove(entryId));
  },

  async clear(userId: string, workspaceId: string): Promise<void> {
    if (isOwner(userId, workspaceId)) useHistoryStore.setState({ entries: [] });
    await changeRows(userId, (rows) => rows.clear(workspaceId));
  },
};

/** At sign-out: nothing of this user stays in memory. */
export function resetHistory(): void {
  useHistoryStore.setState({ owner: null, entries: [], loaded: false });
}
resetOnSignOut("responses", resetHistory);
