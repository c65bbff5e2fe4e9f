// Stand-in for the workspace list and its actions until they land; the real module replaces it.
import type { Workspace } from "../../shared/api/records";
import { disposeWorkspaceStore } from "../../sync/workspaceStores";

export interface WorkspaceList {
  isLoading: boolean;
  isError: boolean;
  data: readonly Workspace[] | undefined;
  refetch: () => void;
}

const EMPTY: WorkspaceList = { isLoading: false, isError: false, data: [], refetch: () => undefined };

export function useWorkspaces(): WorkspaceList {
  return EMPTY;
}

export function useKeyGrants(_workspace: Workspace, _onGranted: (n: number) => void): void {}

export async function forgetWorkspace(_userId: string, workspaceId: string): Promise<void> {
  disposeWorkspaceStore(workspaceId);
}
