// The variables that apply to an item: the active environment's, its collection's and the globals,
// read from the workspace store's saved payloads.
import { useMemo } from "react";
import { createVariableResolver } from "../../request/variableResolver";
import type { CollectionPayload } from "../../shared/records/collectionPayload";
import type { EnvironmentPayload } from "../../shared/records/environmentPayload";
import type { VariableResolver } from "../../shared/variables/resolver";
import { useStoreSnapshot } from "../useStoreSnapshot";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { environmentActions, globalsTabId, useEnvironmentStore } from "./environmentStore";
import { environmentTabs } from "./environmentTabs";
import { upsertVariable } from "./variableRules";

type Items = Pick<WorkspaceStore, "get">;

export interface Found<P> {
  id: string;
  payload: P;
}

export function activeEnvironment(store: Items, activeEnvId = useEnvironmentStore.getState().activeEnvId): Found<EnvironmentPayload> | null {
  if (activeEnvId === null) return null;
  const item = store.get(activeEnvId);
  if (!item || item.type !== "environment" || !item.payload) return null;
  return { id: item.id, payload: item.payload as EnvironmentPayload };
}

export function collectionOf(store: Items, itemId: string | null | undefined): Found<CollectionPayload> | null {
  if (!itemId) return null;
  const item = store.get(itemId);
  if (!item) return null;
  const collection = item.type === "collection" ? item : item.collectionId ? store.get(item.collectionId) : undefined;
  if (!collection || collection.type !== "collection" || !collection.payload) return null;
  return { id: collection.id, payload: collection.payload as CollectionPayload };
}

function resolverOf(store: Items, itemId: string | null | undefined, activeEnvId: string | null, globals: EnvironmentPayload): VariableResolver {
  return createVariableResolver({
    environment: activeEnvironment(store, activeEnvId)?.payload.variables,
    collection: collectionOf(store, itemId)?.payload.variables,
    global: globals.variables,
  });
}

/** The saved variables that apply to the item (drafts are not read). */
export function resolveVariables(store: Items, itemId: string | null | undefined): VariableResolver {
  const { activeEnvId, globals } = useEnvironmentStore.getState();
  return resolverOf(store, itemId, activeEnvId, globals);
}

/** As `resolveVariables`, made anew when the items, the active environment or the globals change. */
export function useVariables(store: WorkspaceStore, itemId: string | null | undefined): VariableResolver {
  const { items } = useStoreSnapshot(store);
  const activeEnvId = useEnvironmentStore((s) => s.activeEnvId);
  const globals = useEnvironmentStore((s) => s.globals);
  // `items` is a new map on every change of the store, which is what makes this run again.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => resolverOf(store, itemId, activeEnvId, globals), [store, items, itemId, activeEnvId, globals]);
}

export type AddScope = "environment" | "collection" | "global";

/** Changes the open draft of a tab the same way, when it has variables. */
function upsertInDraft(tabId: string, key: string, value: string): void {
  const draft = environmentTabs.draft(tabId);
  if (draft && "variables" in draft) environmentTabs.setDraft(tabId, { ...draft, variables: upsertVariable(draft.variables, key, value) });
}

/** Adds or sets a variable in a scope, saved at once; false when the scope has no item. */
export function addVariable(store: WorkspaceStore, workspaceId: string, itemId: string | null, scope: AddScope, key: string, value: string): boolean {
  if (scope === "global") {
    void environmentActions.saveGlobals(upsertVariable(useEnvironmentStore.getState().globals.variables, key, value));
    upsertInDraft(globalsTabId(workspaceId), key, value);
    return true;
  }
  const target = scope === "environment" ? activeEnvironment(store) : collectionOf(store, itemId);
  if (!target) return false;
  store.updatePayload(target.id, { ...target.payload, variables: upsertVariable(target.payload.variables, key, value) });
  upsertInDraft(target.id, key, value);
  return true;
}
