// The entries of chosen or dropped files, worked out in a worker so the page keeps drawing while
// a large file is read (where the web view offers no workers, or the worker fails, on the page).
import { fileEntries, fileEntryKey, type ImportEntry } from "./importDetection";
import type { ImportWorkerMessage, ImportWorkerRequest } from "./importWorker";

function entriesInWorker(request: ImportWorkerRequest): Promise<ImportEntry[]> {
  const worker = new Worker(new URL("./importWorker.ts", import.meta.url), { type: "module" });
  const entries = new Promise<ImportEntry[]>((done, failed) => {
    const entries: ImportEntry[] = [];
    let current: ImportEntry | null = null;
    worker.onmessage = ({ data }: MessageEvent<ImportWorkerMessage>) => {
      if (data.kind === "entry") {
        current = data.entry;
      } else if (data.kind === "items") {
        if (current?.state === "ready") for (const item of data.items) current.result.items.push(item);
      } else if (current) {
        entries.push(current);
        current = null;
        if (entries.length === request.files.length) done(entries);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      failed(new Error(event.message));
    };
  }).finally(() => worker.terminate());
  worker.postMessage(request);
  return entries;
}

/**
 * The entries for a batch of chosen or dropped files, in their order; `first` is the position of
 * the batch's first file among all the files of the dialog, so a file chosen again gets a key of
 * its own.
 */
export async function chosenFileEntries(files: readonly File[], first = 0): Promise<ImportEntry[]> {
  if (files.length === 0) return [];
  if (typeof Worker !== "function") return fileEntries(files, first);
  try {
    return await entriesInWorker({ files: files.map((file, index) => ({ file, key: fileEntryKey(file, first + index) })) });
  } catch {
    return fileEntries(files, first);
  }
}
