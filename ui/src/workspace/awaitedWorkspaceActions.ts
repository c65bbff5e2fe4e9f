// Stand-ins for two workspace actions whose own work is under way elsewhere; the workbench and
// the workspace route call them by these names, and move to the real ones when they land.
import type { Workspace } from "../shared/api/records";
import { disposeWorkspaceStore } from "../sync/workspaceStores";

export function useKeyGrants(_workspace: Workspace, _onGranted: (n: number) => void): void {}

export async function forgetWorkspace(_userId: string, workspaceId: string): Promise<void> {
  disposeWorkspaceStore(workspaceId);
}
