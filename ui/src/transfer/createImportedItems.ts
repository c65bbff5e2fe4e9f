// Writing an import into the open workspace: items through its sync engine, sent in batches, or a
// single request as a new draft tab.
import type { ItemType } from "../shared/records/enums";
import type { ItemPayload } from "../shared/records/payloadSchemas";
import type { RequestPayload } from "../shared/records/requestPayload";
import { nextTask } from "../shared/nextTask";
import type { ImportResult } from "./importBuilder";

export const IMPORT_BATCH_SIZE = 100;
/** How long an import makes items before the page gets a turn. */
export const IMPORT_SLICE_MS = 20;

/** What an import needs of the workspace's sync engine. */
export interface ImportEngine {
  /** Adds an item with a payload checked already, after its last sibling; null when it can't go there. */
  importItem(type: ItemType, parentId: string | null, payload: ItemPayload): { id: string } | null;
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

export async function createImportedItems(
  engine: ImportEngine,
  result: ImportResult,
  owner: ImportOwner,
  progress: (done: number, total: number) => void = () => undefined,
  batch = IMPORT_BATCH_SIZE,
): Promise<ImportOutcome> {
  if (result.kind === "request") {
    const first = result.items[0];
    const draftId = first ? owner.openDraft(owner.userId, owner.workspaceId, first.payload as Partial<RequestPayload>) : null;
    return { rootId: null, draftId, created: 0, skipped: draftId === null ? 1 : 0 };
  }

  const total = result.items.length;
  const createdIds = new Map<string, string>();
  let created = 0;
  let skipped = 0;
  let rootId: string | null = null;
  let flushing = true;
  progress(0, total);

  const create = (item: ImportResult["items"][number]) => {
    const parentId = item.parentId === null ? null : (createdIds.get(item.parentId) ?? undefined);
    let made: { id: string } | null = null;
    if (parentId !== undefined) {
      try {
        made = engine.importItem(item.type, parentId, item.payload);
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

  // A batch of items at a time, each batch one change of the engine, then a flush. The first and
  // the last batch are shown at once, the others a few times a second. The flush is not waited
  // for: the engine sends its batches in order while the next items are made. The page gets a
  // turn after the first batch (its rows are drawn at once) and then after every 20 ms of making
  // items, not after every batch: each turn also takes in the answers to the batches sent, and
  // taking one in after every hundred made an import wait for half of its sync. A failed flush is
  // known at the next turn; after that the import makes no more flushes of its own, and what it
  // created stays queued for the engine's sync.
  let sliceStart = performance.now();
  for (let start = 0; start < total; start += batch) {
    const end = Math.min(start + batch, total);
    together(() => {
      for (let i = start; i < end; i++) create(result.items[i]!);
    }, start === 0 || end === total);
    if (flushing) engine.flush().catch(() => (flushing = false));
    progress(end, total);
    if (end < total && (start === 0 || performance.now() - sliceStart >= IMPORT_SLICE_MS)) {
      await nextTask();
      sliceStart = performance.now();
    }
  }

  return { rootId: result.kind === "workspace" ? null : rootId, draftId: null, created, skipped };
}
