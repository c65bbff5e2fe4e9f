// Sharing the workspace key with members who joined but have no key yet: an owner's or admin's
// device seals the current key to each such member's public key.
import { useEffect, useRef } from "react";
import { sealWorkspaceKey } from "../../crypto/keyRing";
import type { Workspace } from "../../shared/api/records";
import { useWorkspaceServices } from "./queries";
import { canGrantKeys } from "./roles";
import type { WorkspaceServices } from "./workspaceData";

export const KEY_GRANT_INTERVAL_MS = 60_000;
export const KEY_GRANTS_PER_CALL = 50;

/** Splits a list into runs of at most `size`. */
export function chunks<T>(list: readonly T[], size: number): T[][] {
  const runs: T[][] = [];
  for (let at = 0; at < list.length; at += size) runs.push(list.slice(at, at + size));
  return runs;
}

/**
 * One pass: grants the current key to every waiting member with a public key, 50 to a call, one
 * call after another. Answers how many were granted. A member whose public key can't take the
 * seal is left for a later pass rather than holding up the others; when a later call fails, the
 * members of the calls before it still count.
 */
export async function grantPendingKeys(s: WorkspaceServices, workspaceId: string): Promise<number> {
  const { members } = await s.api.members.list(workspaceId);
  const waiting = members.filter((m) => m.status === "pending_key" && m.publicKey);
  if (waiting.length === 0) return 0;
  await s.keys.loadWorkspaceKeys(workspaceId);
  const current = s.keyRing.current(workspaceId);
  if (!current) return 0;
  const grants = waiting.flatMap((m) => {
    try {
      return [{ userId: m.userId, keyVersion: current.keyVersion, sealedKey: sealWorkspaceKey(current.key, m.publicKey!) }];
    } catch {
      return [];
    }
  });
  let granted = 0;
  for (const run of chunks(grants, KEY_GRANTS_PER_CALL)) {
    try {
      await s.api.workspaceKeys.grant(workspaceId, { grants: run });
    } catch (error) {
      if (granted > 0) return granted;
      throw error;
    }
    granted += run.length;
  }
  return granted;
}

/**
 * While mounted for a workspace that the user may share the key of: a pass at once, then one
 * every minute; `onGranted` hears of every pass that granted someone. Failed passes are left to
 * the next one.
 */
export function useKeyGrants(workspace: Pick<Workspace, "id" | "role" | "memberStatus">, onGranted: (count: number) => void): void {
  const s = useWorkspaceServices();
  const latest = useRef(onGranted);
  useEffect(() => {
    latest.current = onGranted;
  });
  const enabled = canGrantKeys(workspace);
  const workspaceId = workspace.id;
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    let running = false;
    const pass = () => {
      if (running) return;
      running = true;
      grantPendingKeys(s, workspaceId)
        .then((count) => live && count > 0 && latest.current(count))
        .catch(() => undefined)
        .finally(() => (running = false));
    };
    pass();
    const timer = setInterval(pass, KEY_GRANT_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [s, workspaceId, enabled]);
}
