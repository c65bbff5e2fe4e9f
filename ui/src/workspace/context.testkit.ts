// The workbench context for tests that mount a piece of the workbench over one store.
import type { Workspace } from "../shared/api/records";
import type { WorkspaceStore } from "../sync/workspaceStore";
import type { WorkbenchContextValue } from "./context";

export function testWorkbenchContext(store: WorkspaceStore, workspaceId: string, userId: string, canEditItems = true): WorkbenchContextValue {
  return {
    workspace: { id: workspaceId, role: canEditItems ? "editor" : "viewer" } as Workspace,
    workspaces: [],
    store,
    userId,
    canEditItems,
    canManageWorkspace: false,
    appVersion: "1.0.0",
    openSettings: () => undefined,
  };
}
