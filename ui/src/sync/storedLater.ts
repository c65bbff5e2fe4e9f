// Items rows read from the local store before their sealed part is opened: the part opens the
// first time it is asked for, so a large workspace is shown without opening the rows nobody
// looks at (those in closed folders, say).
import type { StoredItem } from "./localStoreTypes";

/** The sealed part of an items row. */
export interface SealedPart {
  payload: Record<string, unknown> | null;
  updatedBy: string;
}

/** Opens a row's sealed part; undefined when it does not open. */
export type OpenPart = () => SealedPart | undefined;

const parts = new WeakMap<StoredItem, OpenPart>();

/**
 * The stored item of a row whose sealed part `open` opens once, when `payload` or `updatedBy` is
 * first read (a part that does not open reads as no payload and no author).
 */
export function storedLater(fields: Omit<StoredItem, "payload" | "updatedBy">, open: OpenPart): StoredItem {
  let opened: SealedPart | undefined;
  let opener: OpenPart | null = open;
  const part: OpenPart = () => {
    if (opener) {
      opened = opener();
      opener = null;
    }
    return opened;
  };
  const item = fields as StoredItem;
  Object.defineProperty(item, "payload", { get: () => part()?.payload ?? null, enumerable: true, configurable: true });
  Object.defineProperty(item, "updatedBy", { get: () => part()?.updatedBy ?? "", enumerable: true, configurable: true });
  parts.set(item, part);
  return item;
}

/** The opener of a stored item read with `storedLater`, or undefined for any other item. */
export const partLater = (item: object): OpenPart | undefined => parts.get(item as StoredItem);
