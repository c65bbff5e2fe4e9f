// The records and the interface of the user's local store, shared by the SQLite store and its
// in-memory twin.
import type { ItemOp } from "../shared/api/requests";
import type { SyncItem } from "./item";

/** An item as last received from the service; `payload` is its payload envelope, still sealed. */
export type StoredItem = Omit<SyncItem, "payload" | "decodeError"> & { payload: Record<string, unknown> | null };

export interface OutboxRow {
  id: number;
  workspaceId: string;
  ops: ItemOp[];
  createdAt: string;
  attempts: number;
  lastError: string | null;
}

/** One sent request, as the send path records it. */
export interface HistoryEntry {
  id: string;
  workspaceId: string;
  requestItemId: string | null;
  name: string;
  method: string;
  url: string;
  status: number | null;
  durationMs: number | null;
  sizeBytes: number | null;
  error: string | null;
  request: Record<string, unknown>;
  response: Record<string, unknown> | null;
  responseBodyPreview: string | null;
  createdAt: string;
}

/** The sealed part of an items row: what `StoredItem` holds beyond the plain columns. */
export interface SealedPart {
  payload: Record<string, unknown> | null;
  updatedBy: string;
}

/**
 * An items row as read, before its sealed part is opened: the plain columns, and the sealed part
 * held as the store keeps it until then (opaque to everyone but the store's `RowOpener`).
 */
export type StoredRow = Omit<StoredItem, "payload" | "updatedBy"> & { sealed: unknown };

/** Opens a stored row's sealed part; undefined when it does not open or has the wrong shape. */
export type RowOpener = (id: string, sealed: unknown) => SealedPart | undefined;

/** What a workspace's sync engine keeps on the device. */
export interface Persistence {
  /**
   * The workspace's stored items. With `each`, every row is handed to it as soon as it is read
   * (so a large workspace is never held twice), its sealed part not opened yet, with the one
   * opener of the store's rows; the result may then leave those items out.
   */
  loadItems(workspaceId: string, each?: (row: StoredRow, open: RowOpener) => void): Promise<StoredItem[]>;
  saveItems(workspaceId: string, items: readonly StoredItem[]): Promise<void>;
  getLastSeq(workspaceId: string): Promise<number>;
  setLastSeq(workspaceId: string, seq: number): Promise<void>;
  outbox: {
    add(workspaceId: string, batch: { ops: readonly ItemOp[]; createdAt: string }): Promise<OutboxRow>;
    peek(workspaceId: string, limit?: number): Promise<OutboxRow[]>;
    remove(rowId: number): Promise<void>;
    markFailed(rowId: number, error: string): Promise<void>;
  };
}

export interface LocalStore {
  /**
   * Starts reading the first items of a workspace whose load is likely next (a restart's last
   * workspace), so that its load finds them read.
   */
  readItemsAhead(workspaceId: string): void;
  persistence: Persistence;
  history: {
    add(entry: HistoryEntry): Promise<void>;
    /** Newest first. */
    list(workspaceId: string): Promise<HistoryEntry[]>;
    remove(entryId: string): Promise<void>;
    clear(workspaceId: string): Promise<void>;
  };
  favourites: {
    list(workspaceId: string): Promise<string[]>;
    replace(workspaceId: string, itemIds: readonly string[]): Promise<void>;
  };
  kv: UserValues & { delete(name: string): Promise<void> };
  forgetWorkspace(workspaceId: string): Promise<void>;
}

/** History entries kept per user and workspace. */
export const HISTORY_LIMIT = 1000;

/** Key-value names that belong to one workspace and go with it. */
export function workspaceKvKeys(workspaceId: string): string[] {
  return [`globals.${workspaceId}`, `workspaceKeys.${workspaceId}`, `oauth2Tokens.${workspaceId}`, `drafts.${workspaceId}`];
}

/** Newest first by `createdAt`; among equal times the one written later comes first. */
export function newestFirst<T extends { createdAt: string }>(entries: readonly T[]): T[] {
  return entries
    .map((entry, order) => ({ entry, order }))
    .sort((a, b) => (a.entry.createdAt === b.entry.createdAt ? b.order - a.order : a.entry.createdAt < b.entry.createdAt ? 1 : -1))
    .map(({ entry }) => entry);
}

/** The encrypted key-value rows of one user's local store, as JSON texts. */
export interface UserValues {
  get(name: string): Promise<string | null>;
  set(name: string, value: string): Promise<void>;
  /**
   * True when the rows are held in memory for this session only (the database could not be
   * opened): a row missing from them may still be stored on the device.
   */
  readonly sessionOnly?: boolean;
}

/** Opens the key-value rows of a user's local store. */
export type OpenUserValues = (userId: string) => Promise<UserValues>;
