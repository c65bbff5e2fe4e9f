// The entries of chosen or dropped files, worked out in a worker so the page keeps drawing while
// a large file is read (where the web view offers no workers, or the worker fails, on the page).
// The worker keeps the entries' items until they are imported, and lives until `release`.
import type { ImportedItem } from "./importBuilder";
import { fileEntries, fileEntryKey, type ImportEntry } from "./importDetection";
import type { ImportWorkerMessage, ImportWorkerRequest } from "./importWorkerProtocol";

export const ITEMS_LOST = "The import stopped: the items still to be created were lost.";

export interface ChosenEntries {
  entries: ImportEntry[];
  /** Ends the worker that holds the entries' items: taking them fails after this. */
  release(): void;
}

type Answer = Extract<ImportWorkerMessage, { kind: "items" }>;

function entriesInWorker(files: ImportWorkerRequest & { kind: "read" }): Promise<ChosenEntries> {
  const worker = new Worker(new URL("./importWorker.ts", import.meta.url), { type: "module" });
  /** The takes waiting for their answers, in the order asked (the worker answers in that order). */
  const waiting: { resolve: (answer: Answer) => void; reject: (error: Error) => void }[] = [];
  let ended = false;
  const end = () => {
    ended = true;
    worker.terminate();
    for (const take of waiting.splice(0)) take.reject(new Error(ITEMS_LOST));
  };
  const take = (key: string) =>
    new Promise<Answer>((resolve, reject) => {
      if (ended) return reject(new Error(ITEMS_LOST));
      waiting.push({ resolve, reject });
      worker.postMessage({ kind: "take", key } satisfies ImportWorkerRequest);
    });
  // One slice is asked for ahead, so the worker cuts the next while the page creates this one.
  async function* slices(key: string): AsyncGenerator<readonly ImportedItem[]> {
    let asked = take(key);
    for (;;) {
      const answer = await asked;
      if (!answer.last) asked = take(key);
      yield answer.items;
      if (answer.last) return;
    }
  }

  return new Promise<ChosenEntries>((done, failed) => {
    const entries: ImportEntry[] = [];
    worker.onmessage = ({ data }: MessageEvent<ImportWorkerMessage>) => {
      if (data.kind === "items") {
        waiting.shift()?.resolve(data);
        return;
      }
      const { entry, counts } = data;
      entries.push(entry.state === "ready" && counts ? { ...entry, held: { counts, slices: () => slices(entry.key) } } : entry);
      if (entries.length === files.files.length) done({ entries, release: end });
    };
    worker.onerror = (event) => {
      event.preventDefault();
      end();
      failed(new Error(event.message));
    };
    worker.postMessage(files);
  });
}

/**
 * The entries for a batch of chosen or dropped files, in their order; `first` is the position of
 * the batch's first file among all the files of the dialog, so a file chosen again gets a key of
 * its own.
 */
export async function chosenFileEntries(files: readonly File[], first = 0): Promise<ChosenEntries> {
  const onPage = async () => ({ entries: await fileEntries(files, first), release: () => undefined });
  if (files.length === 0 || typeof Worker !== "function") return onPage();
  try {
    return await entriesInWorker({ kind: "read", files: files.map((file, index) => ({ file, key: fileEntryKey(file, first + index) })) });
  } catch {
    return onPage();
  }
}
