import { useSyncExternalStore } from "react";
import { PanelsTopLeft } from "lucide-react";
import { EmptyState } from "../shared/ui/EmptyState";
import { useWorkbench } from "./context";
import { modKeyText } from "./shortcuts";
import { tabEditors } from "./tabEditors";
import { tabKind } from "./tabs/tabInfo";
import { useTabStore } from "./tabs/tabStore";

/** The active tab's editor, or the empty state when no tab is active. */
export function TabArea() {
  const { store, workspace } = useWorkbench();
  const active = useTabStore((s) => s.byWorkspace[workspace.id]?.active ?? null);
  // Re-read when the item appears or goes; its kind never changes.
  const kind = useSyncExternalStore(store.subscribe, () => (active === null ? null : tabKind(store, active)));
  if (active === null || kind === null) {
    return (
      <EmptyState
        icon={<PanelsTopLeft size={20} />}
        title="No request open"
        description={`Open a request from the sidebar, or press ${modKeyText("T")} for a new one.`}
        testId="workbench-empty"
      />
    );
  }
  const Editor = tabEditors[kind === "draft" ? "request" : kind];
  return (
    <div className="vl-tab-editor" data-testid="tab-editor">
      <Editor key={active} itemId={active} />
    </div>
  );
}
