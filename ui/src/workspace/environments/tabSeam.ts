// Where the environment views meet the tabs: opening a tab, and the draft and conflict mark of
// an open tab. The workbench's tab store takes this place; until then these views keep their
// own small record of the tab that shows an environment or the globals.
import { create } from "zustand";

export interface EnvironmentTabsState {
  activeTabId: string | null;
  drafts: Record<string, unknown>;
  conflicts: Record<string, true>;
  subTabs: Record<string, string>;
  /** The environment whose name is being edited, in the panel. */
  renaming: string | null;
}

const initial: EnvironmentTabsState = { activeTabId: null, drafts: {}, conflicts: {}, subTabs: {}, renaming: null };

export const useEnvironmentTabs = create<EnvironmentTabsState>(() => initial);

const without = <T>(record: Record<string, T>, key: string): Record<string, T> => {
  const { [key]: _gone, ...rest } = record;
  return rest;
};

export const tabSeam = {
  open(tabId: string, subTab?: string): void {
    useEnvironmentTabs.setState((s) => ({ activeTabId: tabId, subTabs: subTab ? { ...s.subTabs, [tabId]: subTab } : s.subTabs }));
  },
  draft(tabId: string): unknown {
    return useEnvironmentTabs.getState().drafts[tabId];
  },
  setDraft(tabId: string, payload: unknown): void {
    useEnvironmentTabs.setState((s) => ({ drafts: { ...s.drafts, [tabId]: payload } }));
  },
  clearDraft(tabId: string): void {
    useEnvironmentTabs.setState((s) => ({ drafts: without(s.drafts, tabId), conflicts: without(s.conflicts, tabId) }));
  },
  markConflict(tabId: string): void {
    useEnvironmentTabs.setState((s) => ({ conflicts: { ...s.conflicts, [tabId]: true } }));
  },
  clearConflict(tabId: string): void {
    useEnvironmentTabs.setState((s) => ({ conflicts: without(s.conflicts, tabId) }));
  },
  close(tabId: string): void {
    useEnvironmentTabs.setState((s) => ({
      activeTabId: s.activeTabId === tabId ? null : s.activeTabId,
      drafts: without(s.drafts, tabId),
      conflicts: without(s.conflicts, tabId),
    }));
  },
  startRename(itemId: string | null): void {
    useEnvironmentTabs.setState({ renaming: itemId });
  },
  reset(): void {
    useEnvironmentTabs.setState(initial, true);
  },
};

/**
 * Opens the export dialog for an environment. The export dialogs install their opener here;
 * until they do, the panel offers no export.
 */
export const exportSeam: { open: ((environmentId: string) => void) | null } = { open: null };
