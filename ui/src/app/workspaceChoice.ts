/** What home needs to know of one of the user's workspaces. */
export interface WorkspaceEntry {
  id: string;
  memberStatus: string;
}

/**
 * The workspace home opens: the last one among those not waiting for a key, else the first of
 * those; else the last one among all, else the first. Null for an empty list.
 */
export function chooseWorkspace(list: readonly WorkspaceEntry[], lastId: string | null): string | null {
  const usable = list.filter((w) => w.memberStatus !== "pending_key");
  const pick = (from: readonly WorkspaceEntry[]) => from.find((w) => w.id === lastId) ?? from[0];
  return (pick(usable) ?? pick(list))?.id ?? null;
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
