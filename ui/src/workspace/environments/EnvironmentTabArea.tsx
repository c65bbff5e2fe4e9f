import { useEffect, type ReactNode } from "react";
import { useWorkbench } from "../context";
import { EnvironmentEditor } from "./EnvironmentEditor";
import { globalsTabId, isGlobalsTabId } from "./environmentStore";
import { tabSeam, useEnvironmentTabs } from "./tabSeam";

/**
 * Shows the editor of the environment or globals opened from the environment views, else what
 * the tab area shows. The workbench's tabs take this over once they show these editors.
 */
export function EnvironmentTabArea({ fallback }: { fallback: ReactNode }) {
  const { store, workspace } = useWorkbench();
  const activeTabId = useEnvironmentTabs((s) => s.activeTabId);
  useEffect(() => {
    tabSeam.reset();
    return store.onConflict((conflict) => {
      if (conflict.local?.type === "environment" || conflict.current.type === "environment") tabSeam.markConflict(conflict.id);
    });
  }, [store, workspace.id]);
  const item = activeTabId && !isGlobalsTabId(activeTabId) ? store.get(activeTabId) : undefined;
  const shows = activeTabId !== null && (activeTabId === globalsTabId(workspace.id) || item?.type === "environment");
  return shows ? <EnvironmentEditor key={activeTabId} itemId={activeTabId} /> : <>{fallback}</>;
}
