import type { WorkspaceEntry } from "./workspaceChoice";

export interface WorkspaceList {
  isLoading: boolean;
  isError: boolean;
  data: readonly WorkspaceEntry[] | undefined;
  refetch: () => void;
}

const EMPTY: WorkspaceList = { isLoading: false, isError: false, data: [], refetch: () => undefined };

/** The signed-in user's workspaces. Until the workspace service is wired in, the list is empty. */
export function useWorkspaces(): WorkspaceList {
  return EMPTY;
}
