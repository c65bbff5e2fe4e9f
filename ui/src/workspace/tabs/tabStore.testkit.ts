// For tests: a workspace's open tabs and the drafts, read and set in the real tab store.
import { useTabStore, type TabStoreState } from "./tabStore";

export const tabsOf = (workspaceId: string) => ({
  ...(useTabStore.getState().byWorkspace[workspaceId] ?? { open: [], active: null }),
  drafts: useTabStore.getState().drafts,
});

export function setTabs(workspaceId: string, tabs: { open?: string[]; active?: string | null; drafts?: Record<string, unknown> }) {
  useTabStore.setState({
    byWorkspace: { [workspaceId]: { open: tabs.open ?? [], active: tabs.active ?? null } },
    drafts: (tabs.drafts ?? {}) as TabStoreState["drafts"],
  });
}
