// The outbox of a workspace's sync engine as plain data: batches of item operations and the
// routines that merge new operations into them, order them and split them. No I/O here.
import type { ItemOp } from "../shared/api/requests";

export const OPS_PER_BATCH = 100;
export const PULL_PAGE_SIZE = 500;
export const RETRY_BASE_MS = 2_000;
export const RETRY_MAX_MS = 60_000;

export interface OutboxBatch {
  /** 1 to 100 operations, at most one per item id. */
  ops: ItemOp[];
  /** The time of the batch's first edit. */
  createdAt: string;
  /** Failed sends; a batch that failed once is never reopened. */
  attempts: number;
  /** The stored row's id, or null until stored. */
  persistedId: number | null;
}

/** The ids of the items with operations in a list of batches, kept up to date as batches come and go. */
export class QueuedIds {
  private readonly counts = new Map<string, number>();

  has(id: string): boolean {
    return this.counts.has(id);
  }

  add(batches: readonly OutboxBatch[]): void {
    for (const batch of batches) for (const { id } of batch.ops) this.counts.set(id, (this.counts.get(id) ?? 0) + 1);
  }

  remove(batches: readonly OutboxBatch[]): void {
    for (const batch of batches) {
      for (const { id } of batch.ops) {
        const left = (this.counts.get(id) ?? 0) - 1;
        if (left > 0) this.counts.set(id, left);
        else this.counts.delete(id);
      }
    }
  }
}

/** The last operation for the item in the batches, or undefined. */
export function lastOpFor(batches: readonly OutboxBatch[], id: string): ItemOp | undefined {
  for (let b = batches.length - 1; b >= 0; b--) {
    const ops = batches[b]!.ops;
    for (let i = ops.length - 1; i >= 0; i--) if (ops[i]!.id === id) return ops[i];
  }
  return undefined;
}

/**
 * The reopened batch's operations keep their places, each replaced by the new operation for the
 * same item (or dropped when there is none any more); the other new operations follow in order.
 */
export function mergeOps(reopened: readonly ItemOp[], fresh: ReadonlyMap<string, ItemOp | null>): ItemOp[] {
  const merged: ItemOp[] = [];
  const taken = new Set<string>();
  for (const op of reopened) {
    if (fresh.has(op.id)) {
      taken.add(op.id);
      const replacement = fresh.get(op.id);
      if (replacement) merged.push(replacement);
    } else {
      merged.push(op);
    }
  }
  for (const [id, op] of fresh) if (op && !taken.has(id)) merged.push(op);
  return merged;
}

/**
 * The same operations with every upsert placed after the upsert of its parent when both are in
 * the list, so the service never sees an item moved under a parent it does not have yet. Order
 * is kept otherwise; the parent is pulled forward to just before its first child.
 */
export function parentsFirst(ops: readonly ItemOp[]): ItemOp[] {
  const upserts = new Map<string, ItemOp>();
  for (const op of ops) if (op.op === "upsert") upserts.set(op.id, op);
  const placed = new Set<ItemOp>();
  const ordered: ItemOp[] = [];
  for (const op of ops) {
    // The chain of unplaced parents above the op, nearest first; a cycle ends it.
    const chain: ItemOp[] = [];
    const seen = new Set<string>();
    for (let next: ItemOp | undefined = op; next && !placed.has(next) && !seen.has(next.id); ) {
      seen.add(next.id);
      chain.push(next);
      next = next.op === "upsert" && next.parentId !== null ? upserts.get(next.parentId) : undefined;
    }
    for (let i = chain.length - 1; i >= 0; i--) {
      placed.add(chain[i]!);
      ordered.push(chain[i]!);
    }
  }
  return ordered;
}

/** The same operations (the very objects) in the same order. */
export function sameOps(a: readonly ItemOp[], b: readonly ItemOp[]): boolean {
  return a.length === b.length && a.every((op, i) => op === b[i]);
}

/** Consecutive slices of at most `OPS_PER_BATCH` operations. */
export function splitOps(ops: readonly ItemOp[]): ItemOp[][] {
  const parts: ItemOp[][] = [];
  for (let start = 0; start < ops.length; start += OPS_PER_BATCH) parts.push(ops.slice(start, start + OPS_PER_BATCH));
  return parts;
}

/** The wait before retry number `failures` (1 for the first): 2 s doubling, at most 60 s. */
export function retryDelay(failures: number): number {
  return Math.min(RETRY_BASE_MS * 2 ** Math.max(0, failures - 1), RETRY_MAX_MS);
}

/** Same keys, values equal recursively; arrays and objects are told apart. */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((value, i) => deepEqual(value, b[i]));
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => Object.hasOwn(right, key) && deepEqual(left[key], right[key]));
}
