// The sync engine of one open workspace: the items on the device, edits applied at once and
// queued as encrypted operations, batches sent one at a time, the service's answers taken, and
// changes made elsewhere pulled by sequence number. Works offline and catches up.
import { fromBase64, toBase64 } from "../crypto/bytes";
import { decodeItemPayload, encodeItemPayload, type WorkspaceKeys } from "../crypto/envelope";
import { isApiError, NETWORK_ERROR } from "../shared/api/apiError";
import type { ApiClient } from "../shared/api/client";
import type { Envelope, PullResponse, PushResponse, PushResult, WorkspaceItem } from "../shared/api/records";
import type { ItemOp } from "../shared/api/requests";
import type { ItemType } from "../shared/records/enums";
import type { UploadEnvelope } from "../shared/records/envelope";
import { PAYLOAD_SCHEMAS, parsePayload, validatePayload, type ItemPayload } from "../shared/records/payloadSchemas";
import { copyName } from "../shared/records/fields";
import { PayloadValidationError } from "../shared/records/validation";
import { newId } from "../shared/variables/ids";
import type { PlacementError, SyncItem, TreeNode } from "./item";
import type { Persistence, RowOpener, SealedPart, StoredItem, StoredRow } from "./localStoreTypes";
import {
  deepEqual,
  lastOpFor,
  mergeOps,
  parentsFirst,
  PULL_PAGE_SIZE,
  QueuedIds,
  retryDelay,
  sameOps,
  splitOps,
  type OutboxBatch,
} from "./outbox";
import { SnapshotItems } from "./snapshotItems";
import { ConfirmedCopies } from "./confirmedCopies";
import { placeAmongSiblings, type KeyedSibling } from "./sortKeys";
import { compareSiblings, descendantsOf, LiveTree, validatePlacement, type ItemIndex } from "./tree";
import { markOnce } from "../shared/marks";

export type SyncStatus = "idle" | "loading" | "saving" | "offline" | "error";

export interface SyncSnapshot {
  loaded: boolean;
  status: SyncStatus;
  lastErrorCode: string | null;
  items: ReadonlyMap<string, SyncItem>;
  lastSeq: number;
}

export interface SyncConflict {
  id: string;
  local: SyncItem | undefined;
  current: SyncItem;
}

export interface SyncItemError {
  id: string;
  code: string;
  message: string;
  /** The name the item had in the edit that was undone, when one item's edit was. */
  name?: string;
}

export interface PayloadContext {
  workspaceId: string;
  itemId: string;
  type: ItemType;
  keyRing: WorkspaceKeys;
}

/** The window's "online" and "focus" events, or a stand-in. */
export interface RetryEvents {
  addEventListener(type: "online" | "focus", listener: () => void): void;
  removeEventListener(type: "online" | "focus", listener: () => void): void;
}

export interface WorkspaceStoreOptions {
  workspaceId: string;
  api: Pick<ApiClient, "items">;
  userId: string;
  keyRing: WorkspaceKeys;
  encode?: (context: PayloadContext, payload: ItemPayload) => UploadEnvelope;
  decode?: (context: PayloadContext, envelope: Envelope | UploadEnvelope, type: ItemType) => ItemPayload;
  now?: () => Date;
  persistence?: Persistence | null;
  retryEvents?: RetryEvents | null;
}

const defaultEncode = (context: PayloadContext, payload: ItemPayload) => encodeItemPayload(context, payload);
const defaultDecode = (context: PayloadContext, envelope: Envelope | UploadEnvelope, type: ItemType) =>
  decodeItemPayload(context, envelope, PAYLOAD_SCHEMAS[type]) as ItemPayload;

/** The service could not be reached: the fetch facility's own error, or status 0 / "NETWORK_ERROR". */
export function isNetworkFailure(error: unknown): boolean {
  if (error instanceof TypeError) return true;
  if (typeof error !== "object" || error === null) return false;
  const { code, status } = error as { code?: unknown; status?: unknown };
  return code === NETWORK_ERROR || status === 0;
}

/**
 * The service refused the whole batch for a reason that sending it again cannot change (a bad
 * request or a missing right). Expired sessions, rate limits and server faults may pass.
 */
export function isRefusal(error: unknown): boolean {
  return isApiError(error) && error.status >= 400 && error.status < 500 && ![401, 408, 429].includes(error.status);
}

/** A refusal that may come from one operation of the batch (a bad one, or one too large), not from the batch as such. */
function mayBeOneOperation(error: unknown): boolean {
  return isApiError(error) && [400, 413, 422].includes(error.status);
}

/** The code a failure shows in the snapshot. */
export function failureCode(error: unknown): string {
  if (typeof error === "object" && error !== null) {
    const { code, name } = error as { code?: unknown; name?: unknown };
    if (typeof code === "string" && code) return code;
    if (typeof name === "string" && name && name !== "Error") return name;
  }
  return "UNKNOWN";
}

/**
 * The pull cursor after a batch's answer, when the answer's records were the only changes after
 * `cursor`: every operation taken, their sequence numbers following it without a gap up to the
 * workspace's. Null when anything else came between (a change made elsewhere, the items below a
 * moved one), which the next pull then fetches.
 */
export function answeredCursor(cursor: number, answer: PushResponse): number | null {
  const seqs = new Set<number>();
  for (const result of answer.results) {
    if (result.status !== "ok") return null;
    seqs.add(result.item.seq);
  }
  if (answer.workspaceSeq - cursor !== seqs.size) return null;
  for (const seq of seqs) if (seq <= cursor || seq > answer.workspaceSeq) return null;
  return answer.workspaceSeq;
}

/** A page of changes asked for ahead of its turn, with the cursor it was asked from. */
interface AskedPage {
  from: Promise<number>;
  page: Promise<PullResponse>;
}

const SEND_FAILED = Symbol("send failed");
/**
 * The least time between two snapshots that only show the service's confirmations of sent edits,
 * or the next items of an import.
 */
const SHOW_CONFIRMATIONS_MS = 250;

/** When the page's first workspace store began to load (its keys are there); read by the start-up benchmarks. */
export const STORE_LOAD_MARK = "vl.store.load";

export { markOnce };

export class WorkspaceStore {
  readonly workspaceId: string;
  private readonly api: Pick<ApiClient, "items">;
  private readonly userId: string;
  private readonly keyRing: WorkspaceKeys;
  private readonly encode: NonNullable<WorkspaceStoreOptions["encode"]>;
  private readonly decode: NonNullable<WorkspaceStoreOptions["decode"]>;
  private readonly now: () => Date;
  private readonly persistence: Persistence | null;
  private readonly retryEvents: RetryEvents | null;

  private readonly items = new SnapshotItems<SyncItem>();
  /** Ids of each parent's children (deleted ones included), kept with `items` by setItem and deleteItem. */
  private readonly childIds = new Map<string | null, Set<string>>();
  /** The items as the tree walks read them, so a walk never scans the whole workspace. */
  private readonly index: ItemIndex<SyncItem> = {
    get: (id) => this.items.get(id),
    childrenOf: (parentId) => {
      const ids = this.childIds.get(parentId);
      return ids ? [...ids].map((id) => this.items.get(id)!) : [];
    },
  };
  /**
   * The last live child of a parent (at the top level, of a type), where it is known: kept by
   * setItem and deleteItem, forgotten when that child moves back or away, and found again by
   * looking through the siblings. An import adds each item after the last.
   */
  private readonly lastChild = new Map<string, SyncItem>();
  /** The tree views' forest, patched where items changed. */
  private readonly liveTree = new LiveTree(this.index, (item) => item.type !== "environment");
  private readonly confirmed = new ConfirmedCopies<SyncItem>((id) => this.items.get(id));
  private readonly dirty = new Set<string>();
  private batches: readonly OutboxBatch[] = [];
  /** The items with operations in the outbox, so checking one never scans every batch. */
  private readonly queued = new QueuedIds();
  /** The payload each envelope of a queued upsert was sealed from, so the service's echo of it need not be opened. */
  private readonly sealedFrom = new WeakMap<object, ItemPayload>();
  /** Edits made inside `editTogether` wait for its end to be shown and queued. */
  private holding = 0;
  private inFlight: { batch: OutboxBatch; done: Promise<unknown> } | null = null;
  private writeChain: Promise<void> = Promise.resolve();
  private hydrating: Promise<boolean> | null = null;
  /** The stored copy has been read (or there is none to read). */
  private hydrated = false;
  private failures = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  /** Where the answers to this store's own batches moved the pull cursor, ahead of the snapshot's. */
  private answeredSeq = 0;
  private snapshot: SyncSnapshot = { loaded: false, status: "idle", lastErrorCode: null, items: new Map(), lastSeq: 0 };
  private itemsChanged = false;
  /** When the items were last shown in a new snapshot (performance.now()). */
  private shownAt = -Infinity;
  private readonly listeners = new Set<() => void>();
  private readonly conflictHandlers = new Set<(conflict: SyncConflict) => void>();
  private readonly unheardConflicts: SyncConflict[] = [];
  private readonly checked = new WeakSet<ItemPayload>();
  private readonly errorHandlers = new Set<(error: SyncItemError) => void>();
  /** See `shared` and `decodeServiceItem`. */
  private readonly texts = new Map<string, string>();
  private lastUpdatedAt = "";
  /** The fields of an item whose payload is opened on first read; made once per store. */
  private readonly sealedFields = sealedItemFields(
    (item, envelope) => this.decode(this.context(item.id, item.type), envelope, item.type),
    (item, sealed) => this.openRow?.(item.id, sealed),
  );
  /** The local store's opener of the rows it hands over sealed. */
  private openRow: RowOpener | null = null;
  private disposed = false;
  private readonly onRetryEvent = () => {
    if (this.snapshot.status === "offline") void this.retryNow();
  };

  constructor(options: WorkspaceStoreOptions) {
    this.workspaceId = options.workspaceId;
    this.api = options.api;
    this.userId = options.userId;
    this.keyRing = options.keyRing;
    this.encode = options.encode ?? defaultEncode;
    this.decode = options.decode ?? defaultDecode;
    this.now = options.now ?? (() => new Date());
    this.persistence = options.persistence ?? null;
    this.retryEvents = options.retryEvents ?? null;
    this.retryEvents?.addEventListener("online", this.onRetryEvent);
    this.retryEvents?.addEventListener("focus", this.onRetryEvent);
  }

  // ---- subscribers ----

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): SyncSnapshot => this.snapshot;

  /** Conflicts found while nobody listened (a stored outbox sent before the workbench was shown) go to the first handler. */
  onConflict(handler: (conflict: SyncConflict) => void): () => void {
    this.conflictHandlers.add(handler);
    for (const conflict of this.unheardConflicts.splice(0)) handler(conflict);
    return () => this.conflictHandlers.delete(handler);
  }

  onError(handler: (error: SyncItemError) => void): () => void {
    this.errorHandlers.add(handler);
    return () => this.errorHandlers.delete(handler);
  }

  dispose(): void {
    this.disposed = true;
    this.cancelRetry();
    this.retryEvents?.removeEventListener("online", this.onRetryEvent);
    this.retryEvents?.removeEventListener("focus", this.onRetryEvent);
    this.listeners.clear();
    this.conflictHandlers.clear();
    this.errorHandlers.clear();
  }

  // ---- reading ----

  get(id: string): SyncItem | undefined {
    const item = this.items.get(id);
    return item && !item.deleted ? item : undefined;
  }

  /**
   * The forest of live items other than environments, siblings in order. Between changes it is the
   * same array; after one, only the nodes on the paths to changed items are new.
   */
  tree(): readonly TreeNode[] {
    return this.liveTree.roots();
  }

  hasPendingChanges(id: string): boolean {
    return this.dirty.has(id) || this.queued.has(id);
  }

  private get outbox(): readonly OutboxBatch[] {
    return this.batches;
  }

  private set outbox(batches: readonly OutboxBatch[]) {
    this.changeOutbox(batches, this.batches, batches);
  }

  /** The outbox becomes `batches`, where `left` went out of it and `came` came in. */
  private changeOutbox(batches: readonly OutboxBatch[], left: readonly OutboxBatch[], came: readonly OutboxBatch[]): void {
    this.queued.remove(left);
    this.queued.add(came);
    this.batches = batches;
  }

  get pendingBatches(): number {
    return this.outbox.length;
  }

  whenPersisted(): Promise<void> {
    return this.writeChain;
  }

  children(parentId: string | null): SyncItem[] {
    const result: SyncItem[] = [];
    for (const item of this.index.childrenOf(parentId)) if (!item.deleted) result.push(item);
    return result;
  }

  orderedChildren(parentId: string | null): SyncItem[] {
    return this.children(parentId).sort(compareSiblings);
  }

  // ---- loading and pulling ----

  async load(): Promise<void> {
    markOnce(STORE_LOAD_MARK);
    // From the start: a store still reading its stored copy has not synced either.
    this.emit({ status: "loading" });
    let fromStore = false;
    let asked: AskedPage | undefined;
    // Shared by loads that overlap (a pull before the first load is done runs one), so the
    // stored outbox is taken in once.
    if (this.persistence && !this.hydrating) {
      const storedSeq = this.persistence.getLastSeq(this.workspaceId).catch(() => 0);
      // The service is asked for what changed after the stored cursor while the stored items are
      // read; its answer is taken once they are in.
      asked = this.askEarly(storedSeq);
      this.hydrating = this.hydrate(this.persistence, storedSeq);
    }
    if (this.hydrating) fromStore = await this.hydrating;
    let lastSeq: number;
    try {
      lastSeq = await this.fetchChanges(this.pullFrom(), asked);
    } catch (error) {
      this.fail(error);
      if (this.persistence && fromStore && isNetworkFailure(error)) return;
      throw error;
    }
    this.emit({ loaded: true, status: "idle", lastErrorCode: null, lastSeq });
    if (this.outbox.length > 0 || this.dirty.size > 0) this.flushInBackground();
  }

  async pull(): Promise<void> {
    if (!this.snapshot.loaded) {
      await this.load().catch(() => undefined);
      return;
    }
    let lastSeq: number;
    try {
      lastSeq = await this.fetchChanges(this.pullFrom());
    } catch (error) {
      this.fail(error);
      return;
    }
    const { status } = this.snapshot;
    const pending = this.outbox.length > 0 || this.dirty.size > 0;
    const recovers = status === "offline" || status === "loading" || (status === "error" && !pending);
    this.emit(recovers ? { lastSeq, status: "idle", lastErrorCode: null } : { lastSeq });
    if (status === "offline" && pending) this.flushInBackground();
  }

  async retryNow(): Promise<void> {
    if (this.disposed) return;
    this.cancelRetry();
    if (!this.snapshot.loaded) {
      await this.load().catch(() => undefined);
      return;
    }
    // A send that could not reach the service counts as the retry's one failure: a pull now
    // would fail as well and count a second.
    const unreached = await this.flush().then(
      () => false,
      (error: unknown) => isNetworkFailure(error),
    );
    if (!unreached) await this.pull();
  }

  async retry(): Promise<void> {
    this.cancelRetry();
    this.emit({ status: "idle", lastErrorCode: null });
    await this.flush().catch(() => undefined);
  }

  /** The first page of changes after the stored cursor, asked for as soon as the cursor is read. */
  private askEarly(storedSeq: Promise<number>): AskedPage {
    const page = storedSeq.then((from) => this.api.items.changes(this.workspaceId, from, PULL_PAGE_SIZE));
    // Its failure is the load's, once the stored copy is in.
    page.catch(() => undefined);
    return { from: storedSeq, page };
  }

  /** Reads what the local store kept; true when anything was there. */
  private async hydrate(persistence: Persistence, storedSeq: Promise<number>): Promise<boolean> {
    const ws = this.workspaceId;
    // Items are opened as the local store reads them, so no page of sealed records outlives its read.
    const taken: string[] = [];
    const take = (item: SyncItem) => {
      // The items of the first page are shown while the rest are read; the snapshot counts as
      // loaded once every stored item and change is in.
      if (taken.length === 0) queueMicrotask(() => this.emit({}));
      taken.push(item.id);
      this.applyServer(item);
    };
    const takeRow = (row: StoredRow, open: RowOpener) => {
      this.openRow = open;
      take(this.decodeStoredRow(row));
    };
    const [stored, lastSeq, rows] = await Promise.all([
      persistence.loadItems(ws, takeRow).catch(() => {
        // A read that fails part way gives nothing, as if no item had been read.
        for (const id of taken) {
          this.confirmed.delete(id);
          if (!this.hasPendingChanges(id)) this.deleteItem(id);
        }
        taken.length = 0;
        return [];
      }),
      storedSeq,
      persistence.outbox.peek(ws).catch(() => []),
    ]);
    for (const item of stored) take(this.decodeServiceItem(item));
    const batches: OutboxBatch[] = rows.map((row) => ({ ops: row.ops, createdAt: row.createdAt, attempts: row.attempts, persistedId: row.id }));
    this.outbox = [...batches, ...this.outbox];
    // Items edited while the stored copy was read keep the newer edit; it is queued now, behind
    // the stored operations, on the versions they will make.
    for (const batch of batches) for (const op of batch.ops) if (!this.dirty.has(op.id)) this.reapply(op, batch.createdAt);
    this.hydrated = true;
    try {
      this.commit();
    } catch {
      // Reported through the snapshot; the edits stay dirty for the next commit.
    }
    const found = taken.length > 0 || batches.length > 0 || lastSeq > 0;
    if (found) this.emit({ loaded: true, lastSeq });
    return found;
  }

  private reapply(op: ItemOp, at: string): void {
    if (op.op === "delete") {
      const item = this.items.get(op.id);
      if (item) this.markDeleted(item, at);
      return;
    }
    const existing = this.items.get(op.id);
    const base = {
      id: op.id,
      workspaceId: this.workspaceId,
      type: op.type,
      parentId: op.parentId,
      collectionId: this.collectionIdFor(op.type, op.id, op.parentId),
      sortKey: op.sortKey,
      version: existing?.version ?? 0,
      seq: existing?.seq ?? 0,
      deleted: false,
      updatedAt: at,
      updatedBy: this.userId,
    };
    try {
      this.setItem({ ...base, payload: this.decode(this.context(op.id, op.type), op.payload, op.type) });
    } catch (error) {
      if (!existing) this.setItem({ ...base, payload: null, decodeError: decodeMessage(error) });
      return;
    }
    if (existing && existing.collectionId !== base.collectionId) this.setCollectionBelow(op.id, base.collectionId);
  }

  /** The cursor the next pull starts from: records up to it are in the store already. */
  private pullFrom(): number {
    return Math.max(this.snapshot.lastSeq, this.answeredSeq);
  }

  /**
   * Pulls every page after `from`. A page asked for earlier from a cursor not past `from` serves as
   * the first: the records it repeats are taken as any record the store holds already.
   */
  private async fetchChanges(from: number, asked?: AskedPage): Promise<number> {
    let cursor = from;
    let early = asked && (await asked.from) <= from ? asked.page : null;
    for (;;) {
      const page = await (early ?? this.api.items.changes(this.workspaceId, cursor, PULL_PAGE_SIZE));
      early = null;
      this.failures = 0;
      this.cancelRetry();
      // Records the store took already (the answers to its own batches, mostly) are not opened or stored again.
      const fresh = page.items.filter((item) => !this.holds(item));
      for (const item of fresh) this.applyServer(this.decodeServiceItem(item));
      cursor = page.nextSince;
      const seq = cursor;
      this.queueWrite(async (p) => {
        if (fresh.length > 0) await p.saveItems(this.workspaceId, fresh);
        await p.setLastSeq(this.workspaceId, seq);
      });
      if (!page.hasMore) return cursor;
    }
  }

  // ---- local edits ----

  createCollection(name: string): SyncItem {
    const payload = this.validated(parsePayload("collection", { name }));
    const siblings = this.topLevel("collection");
    return this.addNew("collection", null, payload, placeAmongSiblings(siblings, 0));
  }

  createRequest(parentId: string, payload: Record<string, unknown> = {}): SyncItem {
    const siblings = this.orderedChildren(parentId);
    return this.addNew("request", parentId, this.validated(parsePayload("request", payload)), placeAmongSiblings(siblings, siblings.length));
  }

  createFolder(parentId: string, name = "New Folder"): SyncItem | null {
    return this.createItem("folder", parentId, { name });
  }

  createItem(type: ItemType, parentId: string | null, payload: Record<string, unknown>): SyncItem | null {
    if (validatePlacement(this.index, "", type, parentId) !== null) return null;
    const siblings = this.siblingsFor(type, parentId);
    return this.addNew(type, parentId, this.validated(parsePayload(type, payload)), placeAmongSiblings(siblings, siblings.length));
  }

  /**
   * An item (an import's) placed after its last sibling; null when it may not go under the parent.
   * The last sibling is known after the first, so adding many items to one parent costs the same
   * for each. With `checked`, the payload is what its type's validation gave (an importer's, on
   * the page or in its import worker) and is not checked again.
   */
  importItem(type: ItemType, parentId: string | null, payload: ItemPayload, checked = false): SyncItem | null {
    if (validatePlacement(this.index, "", type, parentId) !== null) return null;
    const slot = siblingSlot(type, parentId);
    let last = this.lastChild.get(slot);
    if (!last) {
      for (const sibling of this.index.childrenOf(parentId)) {
        if (sibling.deleted || (parentId === null && sibling.type !== type)) continue;
        if (!last || compareSiblings(sibling, last) > 0) last = sibling;
      }
      if (last) this.lastChild.set(slot, last);
    }
    let placement = placeAmongSiblings(last ? [last] : [], 1);
    // Keys too long to extend: every sibling takes a new one, as any other placement does.
    if (placement.rekeyed.length > 0) placement = placeAmongSiblings(this.siblingsFor(type, parentId), Infinity);
    return this.addNew(type, parentId, checked ? this.validated(payload) : payload, placement);
  }

  move(id: string, parentId: string | null, beforeId: string | null = null): PlacementError | null {
    const item = this.get(id);
    if (!item || item.decodeError !== undefined) return "invalid_parent";
    const refused = validatePlacement(this.index, id, item.type, parentId);
    if (refused) return refused;
    const siblings = this.siblingsFor(item.type, parentId).filter((s) => s.id !== id);
    const before = beforeId === null ? -1 : siblings.findIndex((s) => s.id === beforeId);
    const placement = placeAmongSiblings(siblings, before < 0 ? siblings.length : before);
    const collectionId = this.collectionIdFor(item.type, id, parentId);
    if (collectionId !== item.collectionId) this.setCollectionBelow(id, collectionId);
    this.edit({ ...item, parentId, sortKey: placement.sortKey, collectionId });
    this.rekey(placement.rekeyed);
    this.schedule();
    return null;
  }

  duplicate(id: string): SyncItem | null {
    const item = this.get(id);
    if (!item || !item.payload || item.decodeError !== undefined) return null;
    const siblings = this.siblingsFor(item.type, item.parentId);
    const placement = placeAmongSiblings(siblings, siblings.findIndex((s) => s.id === id) + 1);
    const copies = new Map<string, string>();
    const root = this.copyOf(item, item.parentId, placement.sortKey, copies);
    const payload = root.payload as { name?: unknown };
    if (typeof payload.name === "string") payload.name = copyName(payload.name);
    this.edit(root);
    // Breadth first, children in sibling order; a child without a payload is left out with its subtree.
    const pending = [item.id];
    for (let parent = pending.shift(); parent !== undefined; parent = pending.shift()) {
      for (const child of this.orderedChildren(parent)) {
        if (!child.payload || child.decodeError !== undefined) continue;
        this.edit(this.copyOf(child, copies.get(parent)!, child.sortKey, copies));
        pending.push(child.id);
      }
    }
    this.rekey(placement.rekeyed);
    this.schedule();
    return this.items.get(root.id)!;
  }

  rename(id: string, name: string): PayloadValidationError | null {
    const payload = this.get(id)?.payload;
    return payload ? this.updatePayload(id, { ...payload, name } as ItemPayload) : null;
  }

  /** Changes the item's payload; answers why a payload its type's record refuses was not taken, or null. */
  updatePayload(id: string, payload: ItemPayload): PayloadValidationError | null {
    const item = this.get(id);
    if (!item || item.decodeError !== undefined) return null;
    try {
      this.edit({ ...item, payload });
    } catch (error) {
      if (error instanceof PayloadValidationError) return error;
      throw error;
    }
    this.schedule();
    return null;
  }

  remove(id: string): void {
    const item = this.get(id);
    if (!item) return;
    this.markDeleted(item, this.now().toISOString());
    this.dirty.add(id);
    this.schedule();
  }

  /** After a conflict: the user's payload over the service's version. */
  keepMine(id: string, payload: ItemPayload): PayloadValidationError | null {
    return this.updatePayload(id, payload);
  }

  private addNew(type: ItemType, parentId: string | null, payload: ItemPayload, placement: ReturnType<typeof placeAmongSiblings>): SyncItem {
    const id = newId();
    this.edit({
      id,
      workspaceId: this.workspaceId,
      type,
      parentId,
      collectionId: this.collectionIdFor(type, id, parentId),
      sortKey: placement.sortKey,
      version: 0,
      seq: 0,
      deleted: false,
      updatedAt: "",
      updatedBy: "",
      payload,
    });
    this.rekey(placement.rekeyed);
    this.schedule();
    return this.items.get(id)!;
  }

  private copyOf(item: SyncItem, parentId: string | null, sortKey: string, copies: Map<string, string>): SyncItem {
    const id = newId();
    copies.set(item.id, id);
    return {
      ...item,
      id,
      parentId,
      collectionId: this.collectionIdFor(item.type, id, parentId),
      sortKey,
      version: 0,
      seq: 0,
      deleted: false,
      payload: structuredClone(item.payload),
    };
  }

  /**
   * Stamps the item as this user's edit of now and marks it dirty. Every local change passes
   * here, so this is where a new payload is checked against its type's record: one the record
   * refuses is never queued, since once sealed nobody could open it again. Throws
   * `PayloadValidationError` and changes nothing then.
   */
  private edit(item: SyncItem): void {
    if (item.payload && item.payload !== this.items.get(item.id)?.payload && !this.checked.has(item.payload)) {
      const result = validatePayload(item.type, item.payload);
      if (!result.ok) throw new PayloadValidationError(result.issues);
    }
    this.setItem({ ...item, updatedAt: this.now().toISOString(), updatedBy: this.userId });
    this.dirty.add(item.id);
  }

  /** A payload made here by validation, which need not be checked again. */
  private validated<T extends ItemPayload>(payload: T): T {
    this.checked.add(payload);
    return payload;
  }

  /** Siblings that a placement gave new keys, queued like any other edit. */
  private rekey(rekeyed: readonly KeyedSibling[]): void {
    for (const { id, sortKey } of rekeyed) {
      const sibling = this.items.get(id);
      if (sibling) this.edit({ ...sibling, sortKey });
    }
  }

  private siblingsFor(type: ItemType, parentId: string | null): SyncItem[] {
    return parentId === null ? this.topLevel(type) : this.orderedChildren(parentId);
  }

  private topLevel(type: ItemType): SyncItem[] {
    return this.orderedChildren(null).filter((item) => item.type === type);
  }

  private collectionIdFor(type: ItemType, id: string, parentId: string | null): string | null {
    if (type === "collection") return id;
    return parentId === null ? null : (this.items.get(parentId)?.collectionId ?? null);
  }

  /** Rewrites the collection of everything below the item (not marked dirty). */
  private setCollectionBelow(id: string, collectionId: string | null): void {
    for (const below of descendantsOf(this.index, id)) {
      if (below.collectionId !== collectionId) this.setItem({ ...below, collectionId });
    }
  }

  /** The item and every descendant not yet deleted, marked deleted; only the item is stamped. */
  private markDeleted(item: SyncItem, at: string): void {
    for (const below of descendantsOf(this.index, item.id)) {
      if (!below.deleted) this.setItem({ ...below, deleted: true });
    }
    this.setItem({ ...item, deleted: true, updatedAt: at, updatedBy: this.userId });
  }

  // ---- committing and sending ----

  /**
   * Runs many edits (an import's, say) as one: they are shown in one new snapshot and queued
   * together when `edits` returns, instead of one by one. Gives what `edits` gives. With `showNow`
   * false they are queued all the same, but shown only if no snapshot showed items in the last
   * quarter of a second, else with the next one: a long import's batches come faster than that,
   * and every view of the items renders for a snapshot.
   */
  editTogether<T>(edits: () => T, showNow = true): T {
    this.holding++;
    try {
      return edits();
    } finally {
      if (--this.holding === 0) this.schedule(showNow);
    }
  }

  private shownLately(): boolean {
    return performance.now() - this.shownAt < SHOW_CONFIRMATIONS_MS;
  }

  private schedule(showNow = true): void {
    if (this.holding > 0) return;
    if (showNow || !this.shownLately()) this.emit({});
    try {
      this.commit();
    } catch {
      return;
    }
    if (this.snapshot.status !== "offline") this.flushInBackground();
  }

  /** Starts a flush once the current task is done, so edits made together go out together. */
  private flushInBackground(): void {
    void Promise.resolve()
      .then(() => this.flush())
      .catch(() => undefined);
  }

  /** Turns the dirty set into outbox batches; the last batch is reopened while it is unsent and has never failed. */
  private commit(): void {
    // Until the stored outbox is in, an operation could not be built on the versions it will make.
    if (this.dirty.size === 0 || (this.hydrating !== null && !this.hydrated)) return;
    const last = this.outbox.at(-1);
    const reopened = last && last !== this.inFlight?.batch && last.attempts === 0 ? last : null;
    const unchanged = reopened ? this.outbox.slice(0, -1) : this.outbox;
    const fresh = new Map<string, ItemOp | null>();
    try {
      for (const id of this.dirty) fresh.set(id, this.buildOp(id, unchanged));
    } catch (error) {
      this.emit({ status: "error", lastErrorCode: failureCode(error) });
      throw error;
    }
    this.dirty.clear();
    const ops = parentsFirst(mergeOps(reopened?.ops ?? [], fresh));
    const createdAt = reopened?.createdAt ?? this.now().toISOString();
    const parts = splitOps(ops);
    // A reopened batch that comes out as it was (full, and none of its items edited again: an
    // import's, queued behind the one in flight) stays as it is, and so does its stored row.
    const kept = reopened && sameOps(parts[0] ?? [], reopened.ops) ? reopened : null;
    const batches = parts.slice(kept ? 1 : 0).map((part): OutboxBatch => ({ ops: part, createdAt, attempts: 0, persistedId: null }));
    if (reopened && !kept) this.forgetStored(reopened);
    this.changeOutbox([...unchanged, ...(kept ? [kept] : []), ...batches], reopened && !kept ? [reopened] : [], batches);
    for (const batch of batches) this.store(batch);
  }

  private buildOp(id: string, unchanged: readonly OutboxBatch[]): ItemOp | null {
    const last = this.queued.has(id) ? lastOpFor(unchanged, id) : undefined;
    if (last?.op === "delete") return null;
    const confirmed = this.confirmed.get(id);
    const baseVersion = last ? last.baseVersion + 1 : confirmed && !confirmed.deleted ? confirmed.version : undefined;
    const item = this.items.get(id);
    if (!item || item.deleted) return baseVersion === undefined ? null : { op: "delete", id, baseVersion };
    if (!item.payload) return null;
    const payload = this.encode(this.context(id, item.type), item.payload);
    this.sealedFrom.set(payload, item.payload);
    return { op: "upsert", id, type: item.type, parentId: item.parentId, sortKey: item.sortKey, payload, baseVersion: baseVersion ?? 0 };
  }

  async flush(): Promise<void> {
    while (this.inFlight) {
      // A send that failed while this flush waited was reported already, and sending the same
      // batch again at once could only fail again: the flush fails with it. A batch being sent
      // again in halves goes on.
      const answer = await this.inFlight.done;
      if (typeof answer === "object" && answer !== null && SEND_FAILED in answer) {
        const error = answer[SEND_FAILED];
        if (!(isRefusal(error) && mayBeOneOperation(error))) throw error;
      }
    }
    this.commit();
    const batch = this.outbox[0];
    if (!batch) return;
    await this.send(batch);
    if (this.outbox.length > 0 || this.dirty.size > 0) await this.flush();
  }

  private async send(batch: OutboxBatch): Promise<void> {
    const attempt = this.api.items.batch(this.workspaceId, batch.ops).then(
      (answer) => answer,
      (error: unknown) => ({ [SEND_FAILED]: error }) as const,
    );
    this.inFlight = { batch, done: attempt };
    // Back to back, the status stays as it is: confirmations held back are not shown by this.
    if (this.snapshot.status !== "saving") this.emit({ status: "saving" });
    const answer = await attempt;
    this.inFlight = null;
    if (SEND_FAILED in answer) {
      const error = answer[SEND_FAILED];
      if (isRefusal(error) && mayBeOneOperation(error)) {
        // Sent again in halves, down to the operation refused, which is undone like one the
        // service refused alone; the others go through.
        if (batch.ops.length > 1) this.halve(batch);
        else this.refuse(batch, error);
        if (this.outbox.length > 0 || this.dirty.size > 0) {
          this.emit({});
          return;
        }
        this.emit({ status: "idle", lastErrorCode: null });
        await this.pull();
        return;
      }
      if (isRefusal(error)) {
        this.refuse(batch, error);
      } else {
        batch.attempts += 1;
        this.queueWrite(async (p) => {
          if (batch.persistedId !== null) await p.outbox.markFailed(batch.persistedId, failureCode(error));
        });
      }
      this.fail(error);
      throw error;
    }
    this.dropBatch(batch);
    this.failures = 0;
    const received: WorkspaceItem[] = [];
    const sent = new Map(batch.ops.map((op) => [op.id, op]));
    let allTaken = true;
    for (const result of answer.results) {
      if (result.status !== "ok") allTaken = false;
      const item = this.reconcile(result, sent.get(result.id));
      if (item) received.push(item);
    }
    if (received.length > 0) this.queueWrite((p) => p.saveItems(this.workspaceId, received));
    // An import's answers are the workspace's only changes, mostly: the pull after the last batch
    // need not fetch every record it just took again. Stored after the records themselves.
    const answered = answeredCursor(this.pullFrom(), answer);
    if (answered !== null && answered > this.pullFrom()) {
      this.answeredSeq = answered;
      this.queueWrite((p) => p.setLastSeq(this.workspaceId, answered));
    }
    // Batches still waiting go out first, back to back, saving all the while; one pull follows
    // the last of them. Answers that only confirm edits are shown together, a few times a
    // second at most (every view renders for a snapshot, and an import's batches come faster);
    // the last answer, a failure and any edit undone are shown at once.
    if (this.outbox.length > 0 || this.dirty.size > 0) {
      if (!allTaken || !this.shownLately() || this.snapshot.lastErrorCode !== null) this.emit({ lastErrorCode: null });
      return;
    }
    this.emit({ status: "idle", lastErrorCode: null });
    await this.pull();
  }

  /**
   * A batch the service will never take: its edits are undone, and reported once, naming the item
   * when the batch held one.
   */
  private refuse(batch: OutboxBatch, error: unknown): void {
    this.dropBatch(batch);
    const code = failureCode(error);
    const message = error instanceof Error ? error.message : String(error);
    const [first, ...rest] = batch.ops.map((op) => op.id);
    if (rest.length === 0) return this.rejectReported(first!, code, message);
    for (const id of [first!, ...rest]) this.reject(id);
    this.reportError({ id: first!, code, message });
  }

  /** The batch, in the outbox and stored, becomes its two halves. */
  private halve(batch: OutboxBatch): void {
    const at = this.outbox.indexOf(batch);
    if (at < 0) return;
    const middle = Math.ceil(batch.ops.length / 2);
    const halves = [batch.ops.slice(0, middle), batch.ops.slice(middle)].map(
      (ops): OutboxBatch => ({ ops, createdAt: batch.createdAt, attempts: batch.attempts, persistedId: null }),
    );
    this.forgetStored(batch);
    this.changeOutbox([...this.outbox.slice(0, at), ...halves, ...this.outbox.slice(at + 1)], [batch], halves);
    for (const half of halves) this.store(half);
  }


  /** Takes one result of the operation; gives the service record to store, if the result carried one. */
  private reconcile(result: PushResult, op: ItemOp | undefined): WorkspaceItem | null {
    switch (result.status) {
      case "ok":
        this.applyServer(this.decodeServiceItem(result.item, op?.op === "upsert" ? this.echoed(op.payload, result.item.payload) : undefined));
        return result.item;
      case "conflict": {
        const current = this.decodeServiceItem(result.current);
        this.confirmed.set(current);
        const local = this.items.get(current.id);
        const same =
          local !== undefined &&
          !local.deleted &&
          !current.deleted &&
          local.parentId === current.parentId &&
          deepEqual(local.payload, current.payload);
        if (same) {
          if (!this.hasPendingChanges(current.id)) this.setItem(current);
        } else {
          this.dirty.delete(current.id);
          this.purge(current.id);
          this.setItem(current);
          this.restoreBelow(current.id);
          this.reportConflict({ id: current.id, local, current });
        }
        return result.current;
      }
      case "error":
        this.rejectReported(result.id, result.code, result.message);
        return null;
      default: {
        const unknown: never = result;
        throw new Error(`Unknown push result ${JSON.stringify(unknown)}`);
      }
    }
  }

  private reportConflict(conflict: SyncConflict): void {
    if (this.conflictHandlers.size === 0) {
      if (!this.disposed) this.unheardConflicts.push(conflict);
      return;
    }
    for (const handler of this.conflictHandlers) handler(conflict);
  }

  /** Undoes the item's edits on the device, the changes they made below it included. */
  private reject(id: string): void {
    this.dirty.delete(id);
    this.purge(id);
    const confirmed = this.confirmed.get(id);
    if (confirmed) this.setItem(confirmed);
    else this.deleteItem(id);
    this.restoreBelow(id);
  }

  /** Undoes the item's edit and reports it, with the name the edit gave the item. */
  private rejectReported(id: string, code: string, message: string): void {
    const name = (this.items.get(id)?.payload as { name?: unknown } | null | undefined)?.name;
    this.reject(id);
    this.reportError({ id, code, message, ...(typeof name === "string" && name ? { name } : {}) });
  }

  private reportError(error: SyncItemError): void {
    for (const handler of this.errorHandlers) handler(error);
  }

  /**
   * After the item went back to the service's version: what its local edit changed below it
   * (deleted marks of a removal, the collection of a move) goes back too. Items without edits of
   * their own take their confirmed copy; the others keep their edits with the collection of their
   * parent, and are live again unless their own last edit deletes them.
   */
  private restoreBelow(id: string): void {
    for (const below of descendantsOf(this.index, id)) {
      if (!this.hasPendingChanges(below.id)) {
        const confirmed = this.confirmed.get(below.id);
        if (confirmed) this.setItem(confirmed);
        continue;
      }
      const parent = below.parentId === null ? undefined : this.items.get(below.parentId);
      const ownDelete = this.dirty.has(below.id) ? below.deleted : lastOpFor(this.outbox, below.id)?.op === "delete";
      this.setItem({ ...below, collectionId: parent?.collectionId ?? below.collectionId, deleted: ownDelete });
    }
  }

  /** Removes the item's queued operations; the batches from the first that held one are stored anew. */
  private purge(id: string): void {
    const first = this.outbox.findIndex((batch) => batch.ops.some((op) => op.id === id));
    if (first < 0) return;
    const rebuilt: OutboxBatch[] = [];
    for (const batch of this.outbox.slice(first)) {
      this.forgetStored(batch);
      const ops = batch.ops.filter((op) => op.id !== id);
      if (ops.length === 0) continue;
      const copy: OutboxBatch = { ...batch, ops, persistedId: null };
      this.store(copy);
      rebuilt.push(copy);
    }
    this.outbox = [...this.outbox.slice(0, first), ...rebuilt];
  }

  private dropBatch(batch: OutboxBatch): void {
    const rest = this.outbox.filter((b) => b !== batch);
    if (rest.length < this.outbox.length) this.changeOutbox(rest, [batch], []);
    this.forgetStored(batch);
  }

  // ---- service items ----

  /** The payload an envelope sent was sealed from, when the service gave that same envelope back. */
  private echoed(sent: UploadEnvelope, stored: Envelope | null): ItemPayload | undefined {
    if (sent.v !== 1 || stored?.v !== 1) return undefined;
    const same = sent.kv === stored.kv && sent.nonce === stored.nonce && sent.data === stored.data;
    return same ? this.sealedFrom.get(sent) : undefined;
  }

  /** The service's record as an item; its payload is opened unless it is `known` already. */
  private decodeServiceItem(record: WorkspaceItem | StoredItem, known?: ItemPayload): SyncItem {
    const item = this.plainItem(record, this.shared(record.updatedBy));
    const envelope = record.payload;
    if (envelope && known) item.payload = known;
    else if (envelope) Object.defineProperties(item, this.sealedFields.envelope(envelope as Envelope));
    return item;
  }

  /** A stored row as an item: its sealed part (payload and author) opens when the item is first read. */
  private decodeStoredRow(row: StoredRow): SyncItem {
    return Object.defineProperties(this.plainItem(row, ""), this.sealedFields.stored(row.sealed));
  }

  /**
   * An item of the record's plain fields, without payload. The ids and names most items share
   * (the workspace, the parent, the collection, the author, the time of a batch) are kept once,
   * not once per record read.
   */
  private plainItem(record: Omit<StoredRow, "sealed">, updatedBy: string): SyncItem {
    // Fields named one by one: taking the rest of the record apart cost more than the tree.
    return {
      id: record.id,
      workspaceId: record.workspaceId === this.workspaceId ? this.workspaceId : record.workspaceId,
      type: record.type,
      parentId: record.parentId === null ? null : (this.items.get(record.parentId)?.id ?? record.parentId),
      collectionId: record.collectionId === null ? null : this.shared(record.collectionId),
      sortKey: record.sortKey,
      version: record.version,
      seq: record.seq,
      deleted: record.deleted,
      updatedAt: record.updatedAt === this.lastUpdatedAt ? this.lastUpdatedAt : (this.lastUpdatedAt = record.updatedAt),
      updatedBy,
      payload: null,
    };
  }

  /** One copy of a text many records carry (collection ids, authors): there are few of them. */
  private shared(text: string): string {
    const kept = this.texts.get(text);
    if (kept !== undefined) return kept;
    this.texts.set(text, text);
    return text;
  }

  /** The confirmed copy is this very record (same version and sequence number), and it opened. */
  private holds(record: WorkspaceItem): boolean {
    const confirmed = this.confirmed.get(record.id);
    return confirmed !== undefined && confirmed.version === record.version && confirmed.seq === record.seq && confirmed.decodeError === undefined;
  }

  /** A service item: the confirmed copy unless an older one, and the current item unless edits are pending. */
  private applyServer(item: SyncItem): void {
    const confirmed = this.confirmed.get(item.id);
    if (confirmed && confirmed.version > item.version) return;
    this.confirmed.set(item);
    if (!this.hasPendingChanges(item.id)) this.setItem(item);
  }

  private context(itemId: string, type: ItemType): PayloadContext {
    return { workspaceId: this.workspaceId, itemId, type, keyRing: this.keyRing };
  }

  // ---- state, failures, storage ----

  private setItem(item: SyncItem): void {
    const previous = this.items.get(item.id);
    this.noteLastChild(previous, item);
    this.confirmed.replacing(item.id, previous, item);
    this.items.set(item.id, item);
    this.itemsChanged = true;
    this.liveTree.touch(item.id);
    if (previous && previous.parentId === item.parentId) return;
    if (previous) this.childIds.get(previous.parentId)?.delete(item.id);
    const siblings = this.childIds.get(item.parentId);
    if (siblings) siblings.add(item.id);
    else this.childIds.set(item.parentId, new Set([item.id]));
  }

  private deleteItem(id: string): void {
    const previous = this.items.get(id);
    if (!previous) return;
    this.noteLastChild(previous, undefined);
    this.confirmed.replacing(id, previous, undefined);
    this.items.delete(id);
    this.childIds.get(previous.parentId)?.delete(id);
    this.itemsChanged = true;
    this.liveTree.touch(id);
  }

  /** Keeps `lastChild` as the item goes from `previous` to `next` (undefined: gone). */
  private noteLastChild(previous: SyncItem | undefined, next: SyncItem | undefined): void {
    const live = next && !next.deleted ? next : undefined;
    const slot = live && siblingSlot(live.type, live.parentId);
    if (previous) {
      const before = siblingSlot(previous.type, previous.parentId);
      if (this.lastChild.get(before)?.id === previous.id) {
        // Still the last where it was, unless it went back among its siblings, away or out.
        if (live && slot === before && compareSiblings(live, previous) >= 0) return void this.lastChild.set(before, live);
        this.lastChild.delete(before);
      }
    }
    const last = slot === undefined ? undefined : this.lastChild.get(slot);
    if (live && last && compareSiblings(live, last) > 0) this.lastChild.set(slot!, live);
  }

  private emit(patch: Partial<Omit<SyncSnapshot, "items">>): void {
    if (this.disposed) return;
    const previous = this.snapshot;
    const changed = Object.entries(patch).some(([key, value]) => previous[key as keyof SyncSnapshot] !== value);
    if (!changed && !this.itemsChanged) return;
    const items = this.itemsChanged ? this.items.view() : previous.items;
    if (this.itemsChanged) this.shownAt = performance.now();
    this.itemsChanged = false;
    this.snapshot = { ...previous, ...patch, items };
    for (const listener of [...this.listeners]) listener();
  }

  private fail(error: unknown): void {
    if (this.persistence && isNetworkFailure(error)) {
      this.failures += 1;
      this.cancelRetry();
      if (!this.disposed) this.retryTimer = setTimeout(() => void this.retryNow(), retryDelay(this.failures));
      this.emit({ status: "offline", lastErrorCode: NETWORK_ERROR });
      return;
    }
    this.emit({ status: "error", lastErrorCode: failureCode(error) });
  }

  private cancelRetry(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  /** Queues a local-store write; a disposed store writes nothing more. */
  private queueWrite(task: (persistence: Persistence) => Promise<unknown>): void {
    const persistence = this.persistence;
    if (!persistence || this.disposed) return;
    this.writeChain = this.writeChain.then(() => task(persistence)).then(
      () => undefined,
      () => undefined,
    );
  }

  /**
   * Queues a stored copy of the batch; its row id is filled in once written. A batch that left
   * the outbox before its turn (reopened by the next edit, or sent) is not written at all.
   */
  private store(batch: OutboxBatch): void {
    this.queueWrite(async (p) => {
      if (!this.outbox.includes(batch)) return;
      const row = await p.outbox.add(this.workspaceId, { ops: batch.ops, createdAt: batch.createdAt });
      batch.persistedId = row.id;
    });
  }

  /** Queues removal of the batch's stored row (read when the write runs, after the row was added). */
  private forgetStored(batch: OutboxBatch): void {
    this.queueWrite(async (p) => {
      if (batch.persistedId !== null) await p.outbox.remove(batch.persistedId);
    });
  }
}

/** Where an item's siblings are counted: under its parent, or at the top level with those of its type. */
const siblingSlot = (type: ItemType, parentId: string | null): string => (parentId === null ? `top ${type}` : parentId);

const field = (value: unknown) => ({ value, writable: true, enumerable: true, configurable: true });
/** Where an item whose payload is not opened yet keeps the service's sealed envelope. */
const SEALED = Symbol("sealed payload");
/** Where an item read from the local store keeps its row's sealed part (payload and author) until opened. */
const STORED = Symbol("sealed stored row");
type SealedItem = SyncItem & { [SEALED]?: Envelope | HeldEnvelope; [STORED]?: unknown };

/** A sealed envelope with its ciphertext held as bytes, not as Base64 (three quarters of the size). */
class HeldEnvelope {
  constructor(
    readonly kv: number,
    readonly nonce: string,
    readonly bytes: Uint8Array,
  ) {}

  /** Null when the text is not canonical Base64, which would not come back the same (nor open). */
  static of(envelope: Envelope): HeldEnvelope | null {
    if (envelope.v !== 1) return null;
    try {
      return new HeldEnvelope(envelope.kv, envelope.nonce, fromBase64(envelope.data));
    } catch {
      return null;
    }
  }

  envelope(): Envelope {
    return { v: 1, kv: this.kv, nonce: this.nonce, data: toBase64(this.bytes) };
  }
}

/**
 * The fields that open an item's payload when `payload` or `decodeError` is first read, then keep
 * them as plain fields: a large workspace is shown without opening every item, and the items
 * nobody looks at are never opened. A write before the first read stands as the payload. Until
 * then the item holds its envelope (its ciphertext as bytes), or its stored row's sealed part as
 * the local store holds it, and nothing else: the accessors are shared by every item of the
 * store, as is the one opener of its stored rows (`openStored`), so an item not opened costs no
 * functions of its own.
 */
function sealedItemFields(
  open: (item: SyncItem, envelope: Envelope) => ItemPayload,
  openStored: (item: SyncItem, sealed: unknown) => SealedPart | undefined,
): { envelope: (held: Envelope) => PropertyDescriptorMap; stored: (sealed: unknown) => PropertyDescriptorMap } {
  const sealed = (value: unknown) => ({ value, writable: false, enumerable: false, configurable: true });
  /** Opens the stored row's part once; its author is kept unless it was written meanwhile. */
  const unstore = (item: SealedItem): SealedPart | undefined => {
    const part = openStored(item, item[STORED]);
    delete item[STORED];
    if (Object.getOwnPropertyDescriptor(item, "updatedBy")?.get) Object.defineProperty(item, "updatedBy", field(part?.updatedBy ?? ""));
    return part;
  };
  const settle = (item: SealedItem, payload: ItemPayload | null, error: string | undefined) => {
    if (STORED in item) unstore(item);
    delete item[SEALED];
    Object.defineProperty(item, "payload", field(payload));
    if (error === undefined) delete item.decodeError;
    else Object.defineProperty(item, "decodeError", field(error));
  };
  const read = (item: SealedItem) => {
    try {
      if (!(STORED in item)) {
        const held = item[SEALED]!;
        return settle(item, open(item, held instanceof HeldEnvelope ? held.envelope() : held), undefined);
      }
      const part = unstore(item);
      if (!part) return settle(item, null, UNOPENED_ROW);
      settle(item, part.payload ? open(item, part.payload as Envelope) : null, undefined);
    } catch (error) {
      settle(item, null, decodeMessage(error));
    }
  };
  const payload = {
    get(this: SealedItem) {
      read(this);
      return this.payload;
    },
    set(this: SealedItem, value: ItemPayload | null) {
      settle(this, value, undefined);
    },
    enumerable: true,
    configurable: true,
  };
  const decodeError = {
    get(this: SealedItem) {
      read(this);
      return this.decodeError;
    },
    set(this: SealedItem, error: string | undefined) {
      settle(this, null, error);
    },
    enumerable: true,
    configurable: true,
  };
  // Only a stored row's author is sealed. Read first, it opens the row's part and leaves the
  // payload's envelope held, as a service item holds it.
  const updatedBy = {
    get(this: SealedItem) {
      const part = unstore(this);
      if (!part) settle(this, null, UNOPENED_ROW);
      else if (!part.payload) settle(this, null, undefined);
      else Object.defineProperty(this, SEALED, sealed(HeldEnvelope.of(part.payload as Envelope) ?? part.payload));
      return this.updatedBy;
    },
    set(this: SealedItem, author: string) {
      Object.defineProperty(this, "updatedBy", field(author));
    },
    enumerable: true,
    configurable: true,
  };
  return {
    envelope: (held) => ({ payload, decodeError, [SEALED]: sealed(HeldEnvelope.of(held) ?? held) }),
    stored: (held) => ({ payload, decodeError, updatedBy, [STORED]: sealed(held) }),
  };
}

/** The decode error of an item whose copy on this device does not open. */
export const UNOPENED_ROW = "This item's copy on this device can't be opened";

function decodeMessage(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "decode failed";
}
