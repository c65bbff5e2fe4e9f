// Opening the tabs of environments and the globals, and reaching their drafts, through the
// workbench's tab store; the name being edited in the panel is kept here.
import { create } from "zustand";
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import { tabActions, useTabStore } from "../tabs/tabStore";
import { useEnvironmentStore } from "./environmentState";

/** The environment whose name is being edited in the panel. */
export const useRenameStore = create<{ renaming: string | null }>(() => ({ renaming: null }));

export const environmentTabs = {
  /** Opens the tab in the workspace the environment store was hydrated for, on a sub-tab when given. */
  open(tabId: string, subTab?: string): void {
    const owner = useEnvironmentStore.getState().owner;
    if (!owner) return;
    if (subTab) tabActions.setSubTab(tabId, subTab);
    tabActions.open(owner.userId, owner.workspaceId, tabId);
  },
  close(tabId: string): void {
    const owner = useEnvironmentStore.getState().owner;
    if (owner) tabActions.close(owner.userId, owner.workspaceId, tabId);
  },
  draft(tabId: string): ItemPayload | undefined {
    return useTabStore.getState().drafts[tabId];
  },
  setDraft(tabId: string, payload: ItemPayload): void {
    tabActions.setDraft(tabId, payload);
  },
  startRename(itemId: string | null): void {
    useRenameStore.setState({ renaming: itemId });
  },
};

/** The active tab of the workspace the environment store was hydrated for. */
export function useActiveTabId(): string | null {
  const workspaceId = useEnvironmentStore((s) => s.owner?.workspaceId);
  return useTabStore((s) => (workspaceId ? (s.byWorkspace[workspaceId]?.active ?? null) : null));
}
