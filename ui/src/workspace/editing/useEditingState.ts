import { useCallback, useEffect, useMemo } from "react";
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import { useStoreSnapshot } from "../useStoreSnapshot";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { isDraftId, tabActions, useTabStore } from "../tabs/tabStore";
import { draftDiffers, dropSettledDraft, savedPayload } from "./editingState";

export type EditingUpdate = Partial<ItemPayload> | ((current: ItemPayload) => ItemPayload);

export interface EditingState {
  saved: ItemPayload | undefined;
  draft: ItemPayload | undefined;
  current: ItemPayload | undefined;
  dirty: boolean;
  conflict: boolean;
  update: (change: EditingUpdate) => void;
  draftTab: boolean;
}

/** A tab's editing state, read again on every change of the workspace store and the tab store. */
export function useEditingState(store: WorkspaceStore, tabId: string): EditingState {
  const snapshot = useStoreSnapshot(store);
  const draft = useTabStore((s) => s.drafts[tabId]);
  const conflict = useTabStore((s) => s.conflicts[tabId] === true);
  const draftTab = isDraftId(tabId);
  // The snapshot changes whenever an item does; the item is read through the store.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const saved = useMemo(() => savedPayload(store, tabId), [store, tabId, snapshot]);

  useEffect(() => {
    dropSettledDraft(store, tabId);
  }, [store, tabId, snapshot, draft, conflict]);

  const update = useCallback(
    (change: EditingUpdate) => {
      const base = useTabStore.getState().drafts[tabId] ?? savedPayload(store, tabId);
      if (!base) return;
      const next = typeof change === "function" ? change(base) : ({ ...base, ...change } as ItemPayload);
      tabActions.setDraft(tabId, next);
    },
    [store, tabId],
  );

  const dirty = draftTab ? draft !== undefined : draft !== undefined && saved !== undefined && draftDiffers(draft, saved);
  return { saved, draft, current: draft ?? saved, dirty, conflict, update, draftTab };
}
