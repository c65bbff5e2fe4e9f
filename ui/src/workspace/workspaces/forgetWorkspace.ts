import { keyRing } from "../../crypto/keyRing";
import { forgetLocalWorkspace } from "../../sync/localStoreSession";
import { disposeWorkspaceStore } from "../../sync/workspaceStores";

/**
 * Forgets what this device holds of a workspace the user no longer has: its keys (zero-filled),
 * its sync engine, and its rows and values in the local store. Never fails: what the local store
 * can't delete stays.
 */
export async function forgetWorkspace(userId: string, workspaceId: string): Promise<void> {
  keyRing.forget(workspaceId);
  // Nothing the engine had queued, nor the answer to a batch still on its way, may land after the deletion.
  await disposeWorkspaceStore(workspaceId);
  await forgetLocalWorkspace(userId, workspaceId).catch(() => undefined);
}
