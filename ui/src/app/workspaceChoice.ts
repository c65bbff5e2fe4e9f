/** What home needs to know of one of the user's workspaces. */
export interface WorkspaceEntry {
  id: string;
  memberStatus: "active" | "pending_key";
  /** False when the workspace's keys could not be loaded: it can't be opened. */
  readable: boolean;
}

/**
 * The workspace home opens: the last one among those not waiting for a key, else the first of
 * those; else the last one among all, else the first. Workspaces that can't be read are never
 * chosen. Null when there is nothing to open.
 */
export function chooseWorkspace(list: readonly WorkspaceEntry[], lastId: string | null): string | null {
  const openable = list.filter((w) => w.readable);
  const usable = openable.filter((w) => w.memberStatus !== "pending_key");
  const pick = (from: readonly WorkspaceEntry[]) => from.find((w) => w.id === lastId) ?? from[0];
  return (pick(usable) ?? pick(openable))?.id ?? null;
}

export const lastWorkspaceKey = (userId: string) => `vl.lastWorkspace.${userId}`;

export function readLastWorkspace(userId: string): string | null {
  try {
    return localStorage.getItem(lastWorkspaceKey(userId));
  } catch {
    return null;
  }
}

export function writeLastWorkspace(userId: string, workspaceId: string): void {
  try {
    localStorage.setItem(lastWorkspaceKey(userId), workspaceId);
  } catch {
    // Only a convenience for the next start.
  }
}
