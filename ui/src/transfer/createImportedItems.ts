// Writing an import into the open workspace: items through its sync engine, sent in batches, or a
// single request as a new draft tab.
import type { ItemType } from "../shared/records/enums";
import type { ItemPayload } from "../shared/records/payloadSchemas";
import type { RequestPayload } from "../shared/records/requestPayload";
import { framePacer, nextFrame } from "../shared/nextTask";
import { countItems, type HeldItems, type ImportedItem, type ImportResult } from "./importBuilder";

export const IMPORT_BATCH_SIZE = 100;
/** How long an import makes items in one change of the engine, which then seals and queues them. */
export const IMPORT_CHUNK_MS = 4;
/** How long an import works before it lets the page draw a frame. */
export const IMPORT_FRAME_BUDGET_MS = 10;

/** What an import needs of the workspace's sync engine. */
export interface ImportEngine {
  /**
   * Adds an item after its last sibling; null when it can't go there. `checked` says the payload
   * is what its type's validation gave, so it need not be checked again.
   */
  importItem(type: ItemType, parentId: string | null, payload: ItemPayload, checked?: boolean): { id: string } | null;
  flush(): Promise<void>;
  /**
   * Runs the edits as one change (shown and queued once); without it each edit stands alone. With
   * `showNow` false the change may be shown with a later one, a few times a second at most.
   */
  editTogether?<T>(edits: () => T, showNow?: boolean): T;
}

export interface ImportOwner {
  userId: string;
  workspaceId: string;
  /** Opens a draft tab with the fields; null when no more drafts can be opened. */
  openDraft(userId: string, workspaceId: string, fields: Partial<RequestPayload>): string | null;
}

export interface ImportOutcome {
  rootId: string | null;
  draftId: string | null;
  created: number;
  skipped: number;
}

/** What an import creates: a result, or the kind of one whose items a worker holds. */
export type ImportSource = ImportResult | (Pick<ImportResult, "kind"> & { held: HeldItems });

export async function createImportedItems(
  engine: ImportEngine,
  result: ImportSource,
  owner: ImportOwner,
  progress: (done: number, total: number) => void = () => undefined,
  batch = IMPORT_BATCH_SIZE,
): Promise<ImportOutcome> {
  const { counts, slices } = "held" in result ? result.held : { counts: countItems(result.items), slices: () => [result.items] };
  if (result.kind === "request") {
    let first: ImportedItem | undefined;
    for await (const slice of slices()) {
      first = slice[0];
      if (first) break;
    }
    const draftId = first ? owner.openDraft(owner.userId, owner.workspaceId, first.payload as Partial<RequestPayload>) : null;
    return { rootId: null, draftId, created: 0, skipped: draftId === null ? 1 : 0 };
  }

  const total = counts.items;
  const createdIds = new Map<string, string>();
  let created = 0;
  let skipped = 0;
  let rootId: string | null = null;
  let flushing = true;
  progress(0, total);
  // The dialog shows itself busy in a frame of its own, before the first items are made.
  await nextFrame();

  const create = (item: ImportedItem) => {
    const parentId = item.parentId === null ? null : (createdIds.get(item.parentId) ?? undefined);
    let made: { id: string } | null = null;
    if (parentId !== undefined) {
      try {
        // Every importer makes its payloads by their type's validation (a worker's, whose
        // messages only copy them).
        made = engine.importItem(item.type, parentId, item.payload, true);
      } catch {
        made = null;
      }
    }
    if (made) {
      createdIds.set(item.id, made.id);
      created++;
      if (item.parentId === null && rootId === null) rootId = made.id;
    } else skipped++;
  };
  const together = engine.editTogether?.bind(engine) ?? ((edits: () => void) => edits());

  // A batch of items at a time, then a flush. The flush is not waited for: the engine sends its
  // batches in order while the next items are made. A batch is made in changes of the engine of a
  // few milliseconds each (the engine seals and queues a change's items at its end), and once the
  // import has worked for a frame's budget it waits for the next frame, so that the window keeps
  // drawing and the answers to the batches sent are taken in between. The first change is shown
  // at once and the first batch's rows are drawn before the next batch is made; the changes of
  // the last batch are shown at once too, the others a few times a second (every view of the
  // items renders for each one shown). A failed flush is known at the next turn; after that the
  // import makes no more flushes of its own, and what it created stays queued for the engine's
  // sync. Items held by a worker come a slice at a time.
  let done = 0;
  let pending: ImportedItem[] = [];
  const pause = framePacer(IMPORT_FRAME_BUDGET_MS);
  const createBatch = async () => {
    const items = pending;
    pending = [];
    const lastBatch = done + items.length === total;
    for (let at = 0; at < items.length; ) {
      const paused = at > 0 ? pause() : undefined;
      if (paused) await paused;
      const chunkStart = performance.now();
      together(
        () => {
          do create(items[at++]!);
          while (at < items.length && performance.now() - chunkStart < IMPORT_CHUNK_MS);
        },
        (done === 0 && at === 0) || lastBatch,
      );
    }
    const first = done === 0;
    done += items.length;
    if (flushing) engine.flush().catch(() => (flushing = false));
    progress(done, total);
    const paused = first && done < total ? nextFrame() : pause();
    if (paused) await paused;
  };
  for await (const slice of slices()) {
    for (const item of slice) {
      pending.push(item);
      if (pending.length === batch) await createBatch();
    }
  }
  if (pending.length > 0) await createBatch();

  return { rootId: result.kind === "workspace" ? null : rootId, draftId: null, created, skipped };
}
