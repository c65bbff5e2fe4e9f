// Reads and recognises chosen files away from the page: a file's text, its format and what it
// would import are worked out here, so a large file never stops the window from drawing. Each
// entry goes back in parts, so the page takes each part in between frames: the entry without its
// items, then its items a slice a message, then the end of the entry.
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

/** Items sent in one message. */
export const ITEMS_PER_MESSAGE = 200;

const scope = self as unknown as {
  postMessage(message: ImportWorkerMessage): void;
  onmessage: ((event: MessageEvent<ImportWorkerRequest>) => void) | null;
};

scope.onmessage = async ({ data }) => {
  for (const { file, key } of data.files) {
    const entry = await entryOfFile(file, key);
    if (entry.state !== "ready") {
      scope.postMessage({ kind: "entry", entry });
    } else {
      const { items } = entry.result;
      scope.postMessage({ kind: "entry", entry: { ...entry, result: { ...entry.result, items: [] } } });
      for (let at = 0; at < items.length; at += ITEMS_PER_MESSAGE) scope.postMessage({ kind: "items", items: items.slice(at, at + ITEMS_PER_MESSAGE) });
    }
    scope.postMessage({ kind: "end" });
  }
};
