// Sizes of a two-pane split: shares in percent, kept per split in local storage, and the pixel
// limits that every size is held within.

export type PaneShares = readonly [number, number];

export interface PaneLimits {
  /** Smallest sizes of the two panes, px. */
  minSizes: readonly [number, number];
  /** Largest size of the first pane, px. */
  maxFirst?: number;
}

export const layoutKey = (id: string) => `vl.layout.${id}`;
const paneIds = (id: string) => [`${id}-a`, `${id}-b`] as const;

const isShare = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= 100;

/** The stored shares of the split, or the defaults when none are stored or what is stored is not two shares. */
export function readShares(id: string, defaults: PaneShares, storage: Pick<Storage, "getItem"> | null = localStorageOrNull()): PaneShares {
  try {
    const text = storage?.getItem(layoutKey(id));
    if (!text) return defaults;
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null) return defaults;
    const [a, b] = paneIds(id).map((pane) => (stored as Record<string, unknown>)[pane]);
    return isShare(a) && isShare(b) ? [a, b] : defaults;
  } catch {
    return defaults;
  }
}

export function writeShares(id: string, shares: PaneShares, storage: Pick<Storage, "setItem"> | null = localStorageOrNull()): void {
  const [a, b] = paneIds(id);
  try {
    storage?.setItem(layoutKey(id), JSON.stringify({ [a]: shares[0], [b]: shares[1] }));
  } catch {
    // The split keeps its size for this run.
  }
}

/**
 * The first pane's size in px, held within its limits in a split of `total` px: at least its
 * minimum, at most its maximum, and small enough to leave the second pane its minimum. When the
 * split is too small for both minimums, the first pane keeps its own.
 */
export function clampFirst(firstPx: number, total: number, { minSizes, maxFirst }: PaneLimits): number {
  const [minA, minB] = minSizes;
  const upper = Math.min(maxFirst ?? Infinity, total - minB);
  return Math.max(minA, Math.min(firstPx, upper));
}

/** Shares in percent for a first pane of `firstPx` in a split of `total` px, within the limits. */
export function sharesFor(firstPx: number, total: number, limits: PaneLimits): PaneShares {
  if (total <= 0) return [50, 50];
  const first = (clampFirst(firstPx, total, limits) / total) * 100;
  const rounded = Math.round(first * 100) / 100;
  return [rounded, Math.round((100 - rounded) * 100) / 100];
}

function localStorageOrNull(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}
