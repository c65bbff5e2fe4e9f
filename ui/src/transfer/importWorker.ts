// Reads and recognises chosen files away from the page: a file's text, its format and what it
// would import are worked out here, so a large file never stops the window from drawing. Each
// entry goes back in parts, so the page takes each part in between frames: the entry without its
// items, then its items a slice a message (a slice is kept small in size, since one request of a
// large document can hold hundreds of rows), then the end of the entry.
import "../shared/zodConfig";
import type { ImportedItem } from "./importBuilder";
import { entryOfFile, type ImportEntry } from "./importDetection";

export interface ImportWorkerRequest {
  files: readonly { file: File; key: string }[];
}

export type ImportWorkerMessage =
  | { kind: "entry"; entry: ImportEntry }
  | { kind: "items"; items: ImportedItem[] }
  | { kind: "end" };

/** Items sent in one message at the most, and about how much of their JSON text. */
export const ITEMS_PER_MESSAGE = 200;
export const TEXT_PER_MESSAGE = 1 << 20;

const scope = self as unknown as {
  postMessage(message: ImportWorkerMessage): void;
  onmessage: ((event: MessageEvent<ImportWorkerRequest>) => void) | null;
};

async function readFiles(data: ImportWorkerRequest): Promise<void> {
  for (const { file, key } of data.files) {
    const entry = await entryOfFile(file, key);
    if (entry.state !== "ready") {
      scope.postMessage({ kind: "entry", entry });
    } else {
      const { items } = entry.result;
      scope.postMessage({ kind: "entry", entry: { ...entry, result: { ...entry.result, items: [] } } });
      let slice: ImportedItem[] = [];
      let size = 0;
      for (const item of items) {
        slice.push(item);
        size += JSON.stringify(item.payload).length;
        if (slice.length === ITEMS_PER_MESSAGE || size >= TEXT_PER_MESSAGE) {
          scope.postMessage({ kind: "items", items: slice });
          slice = [];
          size = 0;
        }
      }
      if (slice.length > 0) scope.postMessage({ kind: "items", items: slice });
    }
    scope.postMessage({ kind: "end" });
  }
}

// A failure is thrown again outside the promise: a rejection alone never reaches the page's
// `onerror`, which would wait for the end of an entry for ever instead of reading the files itself.
scope.onmessage = ({ data }) => {
  readFiles(data).catch((error: unknown) =>
    setTimeout(() => {
      throw error;
    }),
  );
};
