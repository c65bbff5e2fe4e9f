// The environment items of a workspace and what the panel does with them.
import type { EnvironmentPayload } from "../../shared/records/environmentPayload";
import type { SyncItem } from "../../sync/item";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { environmentActions, useEnvironmentStore } from "./environmentStore";
import { tabSeam } from "./tabSeam";

export const NEW_ENVIRONMENT_NAME = "New Environment";

/** The workspace's environments in tree order (sort key, then id). */
export function environmentItems(store: Pick<WorkspaceStore, "orderedChildren">): SyncItem[] {
  return store.orderedChildren(null).filter((item) => item.type === "environment");
}

export const environmentName = (item: SyncItem) => (item.payload ? (item.payload as EnvironmentPayload).name : "Can't decrypt");

/** A new top-level environment, opened in its tab with its name being edited. */
export function createEnvironment(store: WorkspaceStore): SyncItem | null {
  const item = store.createItem("environment", null, { schemaVersion: 1, name: NEW_ENVIRONMENT_NAME, variables: [] });
  if (!item) return null;
  tabSeam.open(item.id);
  tabSeam.startRename(item.id);
  return item;
}

/** Renames the item and the open draft with it. */
export function renameEnvironment(store: WorkspaceStore, id: string, name: string): void {
  store.rename(id, name);
  const draft = tabSeam.draft(id);
  if (draft && typeof draft === "object") tabSeam.setDraft(id, { ...draft, name });
}

/** Removes the environment; when it was the active one, nothing is active any more. */
export function deleteEnvironment(store: WorkspaceStore, id: string): void {
  store.remove(id);
  if (useEnvironmentStore.getState().activeEnvId === id) environmentActions.setActive(null);
}
