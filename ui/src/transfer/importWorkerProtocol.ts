// What the import worker and the page say to each other. The worker reads each chosen file,
// recognises it and runs its importer, then sends the page the entry without its items (with
// their counts, all the preview shows) and keeps the items. When the user imports, the page takes
// them a slice a message, so the page takes each slice in between frames and builds no heap of
// items it may never use.
import { countItems, type ImportedItem, type ItemCounts } from "./importBuilder";
import { entryOfFile, type ImportEntry } from "./importDetection";

export type ImportWorkerRequest =
  | { kind: "read"; files: readonly { file: File; key: string }[] }
  /** The next slice of the items of the entry with the key. */
  | { kind: "take"; key: string };

export type ImportWorkerMessage =
  /** An entry, in the order of the files; a ready one without its items, which `counts` counts. */
  | { kind: "entry"; entry: ImportEntry; counts?: ItemCounts }
  /** The next slice of an entry's items; `last` when no more follow. */
  | { kind: "items"; key: string; items: ImportedItem[]; last: boolean };

/**
 * Items sent in one message at the most, and about how much of their JSON text. The page takes a
 * message in one task, about 5 ms for 256 KB of items in the web view.
 */
export const ITEMS_PER_MESSAGE = 200;
export const TEXT_PER_MESSAGE = 1 << 18;

/** The worker's side of the channel (its global scope, or a port in tests). */
export interface ImportServerPort {
  postMessage(message: ImportWorkerMessage): void;
  onmessage: ((event: MessageEvent<ImportWorkerRequest>) => void) | null;
}

export function serveImports(port: ImportServerPort): void {
  const held = new Map<string, { items: ImportedItem[]; next: number }>();

  const read = async (files: readonly { file: File; key: string }[]) => {
    for (const { file, key } of files) {
      const entry = await entryOfFile(file, key);
      if (entry.state !== "ready") {
        port.postMessage({ kind: "entry", entry });
        continue;
      }
      const { items } = entry.result;
      held.set(key, { items, next: 0 });
      port.postMessage({ kind: "entry", entry: { ...entry, result: { ...entry.result, items: [] } }, counts: countItems(items) });
    }
  };

  const take = (key: string) => {
    const entry = held.get(key);
    const slice: ImportedItem[] = [];
    let size = 0;
    while (entry && entry.next < entry.items.length && slice.length < ITEMS_PER_MESSAGE && size < TEXT_PER_MESSAGE) {
      const item = entry.items[entry.next++]!;
      slice.push(item);
      size += JSON.stringify(item.payload).length;
    }
    const last = !entry || entry.next === entry.items.length;
    if (last) held.delete(key);
    port.postMessage({ kind: "items", key, items: slice, last });
  };

  port.onmessage = ({ data }) => {
    if (data.kind === "take") return take(data.key);
    // A failure is thrown again outside the promise: a rejection alone never reaches the page's
    // `onerror`, which would wait for the entries for ever instead of reading the files itself.
    read(data.files).catch((error: unknown) =>
      setTimeout(() => {
        throw error;
      }),
    );
  };
}
