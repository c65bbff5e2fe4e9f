// Sort keys: ordered text keys that place siblings. A new key can always be made between two
// others, so a move or an insertion rewrites only the moved item. Keys compare by character
// code (0-9 < A-Z < a-z), never by locale.
import { generateKeyBetween } from "fractional-indexing";

export const SORT_KEY_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

/** The longest key the service accepts. */
export const MAX_SORT_KEY_LENGTH = 64;

const DIGIT_SET = new Set(SORT_KEY_DIGITS);

/** Character-code order, the order siblings are shown in. */
export function compareKeys(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

// The key library reads a character outside the alphabet as the zero digit, which would give
// a key outside the requested range; such keys are refused like any other invalid key.
// (The head letter is checked by the library.)
function checkAlphabet(key: string | null): void {
  if (key === null) return;
  for (let i = 1; i < key.length; i++) {
    if (!DIGIT_SET.has(key[i]!)) throw new Error("invalid order key: " + key);
  }
}

/** A key strictly between a and b (after a when b is null, before b when a is null). Throws on invalid keys. */
export function keyBetween(a: string | null, b: string | null): string {
  checkAlphabet(a);
  checkAlphabet(b);
  return generateKeyBetween(a, b);
}

function extreme(keys: readonly string[], pickGreater: boolean): string | null {
  let best: string | null = null;
  for (const k of keys) {
    if (best === null || (pickGreater ? k > best : k < best)) best = k;
  }
  return best;
}

/** A key after every key of the list ("a0" for an empty list). */
export function keyAfter(keys: readonly string[]): string {
  return keyBetween(extreme(keys, true), null);
}

/** A key before every key of the list ("a0" for an empty list). */
export function keyBefore(keys: readonly string[]): string {
  return keyBetween(null, extreme(keys, false));
}

export interface KeyedSibling {
  id: string;
  sortKey: string;
}

export interface SiblingPlacement {
  /** The key for the item being placed. */
  sortKey: string;
  /** Siblings that must take a new key so the placement fits (empty unless the siblings were rebalanced). */
  rekeyed: KeyedSibling[];
}

/** Consecutive short keys "a0", "a1", ... for `count` places. */
export function freshKeys(count: number): string[] {
  const keys: string[] = [];
  let last: string | null = null;
  for (let i = 0; i < count; i++) {
    last = keyBetween(last, null);
    keys.push(last);
  }
  return keys;
}

/**
 * The key for an item placed at `index` among `siblings` (in sibling order, without the item;
 * `index` = siblings.length places it last). Never throws and never gives a key the service
 * would refuse:
 * - two neighbours with the same key (two devices inserted at the same place) get the new key
 *   after both of them;
 * - when the key between the neighbours would be longer than the service accepts, or a
 *   neighbour's key is not a valid key, every sibling gets a fresh key (listed in `rekeyed`).
 */
export function placeAmongSiblings(siblings: readonly KeyedSibling[], index: number): SiblingPlacement {
  const at = Math.max(0, Math.min(index, siblings.length));
  const before = siblings[at - 1]?.sortKey ?? null;
  let after = siblings[at]?.sortKey ?? null;
  if (before !== null && after === before) {
    let next = at;
    while (next < siblings.length && siblings[next]!.sortKey === before) next++;
    after = siblings[next]?.sortKey ?? null;
  }
  try {
    const key = keyBetween(before, after);
    if (key.length <= MAX_SORT_KEY_LENGTH) return { sortKey: key, rekeyed: [] };
  } catch {
    // Invalid neighbour keys: rebalance below.
  }
  return rebalance(siblings, at);
}

function rebalance(siblings: readonly KeyedSibling[], at: number): SiblingPlacement {
  const keys = freshKeys(siblings.length + 1);
  const rekeyed: KeyedSibling[] = [];
  siblings.forEach((s, i) => {
    const key = keys[i < at ? i : i + 1]!;
    if (key !== s.sortKey) rekeyed.push({ id: s.id, sortKey: key });
  });
  return { sortKey: keys[at]!, rekeyed };
}
