import { createContext, useContext } from "react";
import type { Workspace } from "../shared/api/records";
import type { WorkspaceStore } from "../sync/workspaceStore";

/** What every view inside the workbench knows of the open workspace and the user's rights in it. */
export interface WorkbenchContextValue {
  workspace: Workspace;
  workspaces: readonly Workspace[];
  store: WorkspaceStore;
  userId: string;
  canEditItems: boolean;
  canManageWorkspace: boolean;
  /** The program's version, empty until the host has answered. */
  appVersion: string;
  openSettings: () => void;
}

export const WorkbenchContext = createContext<WorkbenchContextValue | null>(null);

export function useWorkbench(): WorkbenchContextValue {
  const value = useContext(WorkbenchContext);
  if (!value) throw new Error("useWorkbench must be used inside the workbench");
  return value;
}
