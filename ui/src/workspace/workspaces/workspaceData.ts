// The signed-in user's workspaces as the service and this device know them: the list with its
// offline copy and the loading of every workspace's keys, creating, renaming, and the names.
import type { OfflineCache } from "../../account/offlineCache";
import type { EncryptionState } from "../../crypto/encryptionState";
import type { KeyRing } from "../../crypto/keyRing";
import { newWorkspaceKey } from "../../crypto/keyRing";
import { openWorkspaceMetadata, sealWorkspaceMetadata } from "../../crypto/workspaceMetadata";
import type { ApiClient } from "../../shared/api/client";
import { WorkspaceList, type Workspace } from "../../shared/api/records";
import type { UploadEnvelope } from "../../shared/records/envelope";
import { newId } from "../../shared/variables/ids";
import { isNetworkFailure } from "../../sync/workspaceStore";

/** What the workspace operations use; the session's services have all of it. */
export interface WorkspaceServices {
  api: Pick<ApiClient, "workspaces" | "workspaceKeys" | "members" | "invites">;
  keys: Pick<EncryptionState, "loadWorkspaceKeys" | "loadWorkspaceKeysFromCopy" | "sealToSelf">;
  offlineCache: Pick<OfflineCache, "saveWorkspaces" | "workspaces" | "saveWorkspaceKeys">;
  keyRing: KeyRing;
}

/** A workspace of the list; `readable` is false when its keys could not be loaded, and it can't be opened. */
export interface ListedWorkspace extends Workspace {
  readable: boolean;
}

export const ENCRYPTED_WORKSPACE = "Encrypted workspace";
export const WORKSPACE_NAME_MAX = 80;

/**
 * The user's workspaces, each with its keys loaded. Offline, the copy saved by the last fetch
 * stands in. A workspace whose keys fail to load is listed as unreadable rather than failing the
 * others; only when every workspace fails does the list fail, with the first failure.
 */
export async function fetchWorkspaceList(s: WorkspaceServices, userId: string): Promise<ListedWorkspace[]> {
  let list: Workspace[];
  try {
    list = (await s.api.workspaces.list()).workspaces;
  } catch (error) {
    if (!isNetworkFailure(error)) throw error;
    const saved = WorkspaceList.safeParse(await s.offlineCache.workspaces(userId));
    if (!saved.success) throw error;
    list = saved.data.workspaces;
  }
  if (list.length === 0) {
    await s.offlineCache.saveWorkspaces(userId, { workspaces: list });
    return [];
  }
  const loaded = await Promise.allSettled(list.map((w) => s.keys.loadWorkspaceKeys(w.id)));
  const failed = loaded.filter((r) => r.status === "rejected");
  if (failed.length === loaded.length) throw failed[0]!.reason;
  await s.offlineCache.saveWorkspaces(userId, { workspaces: list });
  return list.map((w, i) => ({ ...w, readable: loaded[i]!.status === "fulfilled" }));
}

/**
 * The list as this device last saved it, each workspace with its keys from their saved copies;
 * null when there is no saved list. Only for showing a workspace before the service answers:
 * `fetchWorkspaceList` then brings it up to date.
 */
export async function workspaceListFromCopies(s: WorkspaceServices, userId: string): Promise<ListedWorkspace[] | null> {
  const saved = WorkspaceList.safeParse(await s.offlineCache.workspaces(userId));
  if (!saved.success) return null;
  const { workspaces } = saved.data;
  const readable = await Promise.all(workspaces.map((w) => s.keys.loadWorkspaceKeysFromCopy(w.id).catch(() => false)));
  return workspaces.map((w, i) => ({ ...w, readable: readable[i]! }));
}

/** Whether a workspace can be opened: any but one listed as unreadable. */
export const isOpenable = (workspace: Workspace): boolean => (workspace as Partial<ListedWorkspace>).readable !== false;

/** The decrypted name, or "Encrypted workspace" when it can't be opened. */
export function workspaceName(workspace: Pick<Workspace, "id" | "name">, keyRing: KeyRing): string {
  try {
    return openWorkspaceMetadata(workspace.id, keyRing, workspace.name).name;
  } catch {
    return ENCRYPTED_WORKSPACE;
  }
}

/** The trimmed name as workspace metadata, sealed under the workspace's current key. */
export function encryptWorkspaceName(workspaceId: string, name: string, keyRing: KeyRing): UploadEnvelope {
  return sealWorkspaceMetadata(workspaceId, keyRing, { schemaVersion: 1, name: name.trim(), description: "" });
}

/**
 * A new workspace: its key is in the ring as version 1 before the service is asked, so its name
 * and first items can be sealed at once. When the service refuses, the key is dropped again; once
 * it is made, the sealed key is kept on the device as the service would list it, for offline starts.
 */
export async function createWorkspace(s: WorkspaceServices, userId: string, name: string): Promise<Workspace> {
  const id = newId();
  const key = newWorkspaceKey();
  s.keyRing.set(id, 1, key);
  const keyGrant = { keyVersion: 1 as const, sealedKey: s.keys.sealToSelf(key) };
  let created: Workspace;
  try {
    created = await s.api.workspaces.create({ id, name: encryptWorkspaceName(id, name, s.keyRing), keyGrant });
  } catch (error) {
    // Should the service have made it after all, the next list loads its key from there.
    s.keyRing.forget(id);
    throw error;
  }
  await s.offlineCache.saveWorkspaceKeys(userId, id, { keys: [keyGrant] });
  return created;
}

export function renameWorkspace(s: WorkspaceServices, workspaceId: string, name: string): Promise<Workspace> {
  return s.api.workspaces.update(workspaceId, { name: encryptWorkspaceName(workspaceId, name, s.keyRing) });
}

/** The list with `workspace` in place of any entry with its id, else appended. */
export function withWorkspace(list: readonly ListedWorkspace[] | undefined, workspace: Workspace): ListedWorkspace[] {
  const entry = { ...workspace, readable: true };
  const rest = list ?? [];
  return rest.some((w) => w.id === workspace.id) ? rest.map((w) => (w.id === workspace.id ? entry : w)) : [...rest, entry];
}
