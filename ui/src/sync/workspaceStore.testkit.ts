// Test helpers for the sync engine: a readable stand-in for item envelopes, and an in-memory
// service behind the client's `items` calls that keeps versions and sequence numbers as the
// real one does and can be told to fail.
import { ApiError, networkError } from "../shared/api/apiError";
import type { ApiClient } from "../shared/api/client";
import type { PushResult, WorkspaceItem } from "../shared/api/records";
import type { ItemOp } from "../shared/api/requests";
import type { UploadEnvelope } from "../shared/records/envelope";
import { parsePayload, type ItemPayload } from "../shared/records/payloadSchemas";
import type { ItemType } from "../shared/records/enums";
import { WorkspaceStore, type WorkspaceStoreOptions } from "./workspaceStore";

export const WS = "0190a000-0000-7000-8000-0000000000ff";
export const ME = "0190a000-0000-7000-8000-0000000000ee";
export const OTHER = "0190a000-0000-7000-8000-0000000000dd";

/** Payloads travel as readable JSON; data "unreadable" fails to open, as a foreign key would. */
export const plainCodec: Pick<WorkspaceStoreOptions, "encode" | "decode"> = {
  encode: (_context, payload) => ({ v: 1, kv: 1, nonce: "", data: JSON.stringify(payload) }) as UploadEnvelope,
  decode: (_context, envelope, type) => {
    if (envelope.data === "unreadable") throw new Error("This item can’t be decrypted");
    return parsePayload(type, JSON.parse(envelope.data));
  },
};

/** A workspace store of the test user over the service, with plain payloads and nothing kept on disk. */
export function testStore(service: FakeItemService, options: Partial<WorkspaceStoreOptions> = {}): WorkspaceStore {
  return new WorkspaceStore({
    workspaceId: WS,
    userId: ME,
    api: service.api,
    keyRing: { get: () => null, current: () => null },
    ...plainCodec,
    persistence: null,
    retryEvents: null,
    ...options,
  });
}

/** The same, loaded. */
export async function loadedStore(service: FakeItemService): Promise<WorkspaceStore> {
  const store = testStore(service);
  await store.load();
  return store;
}

export const sealed = (payload: unknown) => ({ v: 1 as const, kv: 1, nonce: "", data: JSON.stringify(payload) });

type Failure = Error | ((ops: ItemOp[]) => PushResult[] | undefined);

export class FakeItemService {
  readonly items = new Map<string, WorkspaceItem>();
  seq = 0;
  /** Every batch that reached the service, in order. */
  readonly batches: ItemOp[][] = [];
  readonly pulls: number[] = [];
  /** Waiting failures of the next calls, first one first. */
  readonly changesFailures: Error[] = [];
  readonly batchFailures: Failure[] = [];
  /** While set, every batch waits for it. */
  gate: Promise<void> | null = null;

  readonly api: Pick<ApiClient, "items"> = {
    items: {
      changes: async (_ws: string, since: number, limit = 500) => {
        this.pulls.push(since);
        const failure = this.changesFailures.shift();
        if (failure) throw failure;
        const after = [...this.items.values()].filter((i) => i.seq > since).sort((a, b) => a.seq - b.seq);
        const page = after.slice(0, limit);
        return { items: structuredClone(page), nextSince: page.at(-1)?.seq ?? since, hasMore: after.length > limit, workspaceSeq: this.seq };
      },
      batch: async (_ws: string, ops: ItemOp[]) => {
        this.batches.push(structuredClone(ops));
        if (this.gate) await this.gate;
        const failure = this.batchFailures.shift();
        if (failure instanceof Error) throw failure;
        const forced = failure?.(ops);
        if (forced) return { results: forced, workspaceSeq: this.seq };
        return { results: ops.map((op) => this.apply(op)), workspaceSeq: this.seq };
      },
    },
  };

  /** An item as another device would have made it. */
  put(id: string, type: ItemType, parentId: string | null, payload: Record<string, unknown>, extra: Partial<WorkspaceItem> = {}): WorkspaceItem {
    const previous = this.items.get(id);
    const item: WorkspaceItem = {
      id,
      workspaceId: WS,
      type,
      parentId,
      collectionId: type === "collection" ? id : parentId === null ? null : (this.items.get(parentId)?.collectionId ?? null),
      sortKey: "a0",
      payload: sealed(parsePayload(type, payload)),
      version: (previous?.version ?? 0) + 1,
      seq: ++this.seq,
      deleted: false,
      updatedAt: "2026-01-01T00:00:00.000Z",
      updatedBy: OTHER,
      ...extra,
    };
    this.items.set(id, item);
    return item;
  }

  apply(op: ItemOp): PushResult {
    const current = this.items.get(op.id);
    if (current && (current.deleted || current.version !== op.baseVersion)) return { status: "conflict", id: op.id, current };
    if (!current && op.op === "delete") return { status: "error", id: op.id, code: "NOT_FOUND", message: "Item not found" };
    if (op.op === "delete") {
      const item = { ...current!, deleted: true, payload: null, version: current!.version + 1, seq: ++this.seq };
      this.items.set(op.id, item);
      return { status: "ok", id: op.id, item };
    }
    const parent = op.parentId === null ? null : this.items.get(op.parentId);
    if (parent === undefined || parent?.deleted) return { status: "error", id: op.id, code: "INVALID_PARENT", message: "This item can't be placed there" };
    const item: WorkspaceItem = {
      id: op.id,
      workspaceId: WS,
      type: op.type,
      parentId: op.parentId,
      collectionId: op.type === "collection" ? op.id : (parent?.collectionId ?? null),
      sortKey: op.sortKey,
      payload: op.payload as WorkspaceItem["payload"],
      version: (current?.version ?? 0) + 1,
      seq: ++this.seq,
      deleted: false,
      updatedAt: "2026-01-01T00:00:00.000Z",
      updatedBy: ME,
    };
    this.items.set(op.id, item);
    return { status: "ok", id: op.id, item };
  }

  /** The payload the service holds for the item, opened. */
  payloadOf(id: string): ItemPayload | null {
    const payload = this.items.get(id)?.payload;
    return payload ? (JSON.parse(payload.data) as ItemPayload) : null;
  }
}

export const offline = () => networkError(new TypeError("fetch failed"));
export const refused = (status: number, code: string, message = "Refused") => new ApiError(status, code, message);
