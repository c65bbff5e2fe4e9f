import { useCallback, useState, type ReactNode } from "react";
import { AddVariableDialog, VariableProvider, type AddVariableTarget } from "../../shared/ui/variables";
import type { VariableScopeName } from "../../shared/variables/resolver";
import { useWorkbench } from "../context";
import { globalsTabId, useEnvironmentStore } from "./environmentStore";
import { activeEnvironment, addVariable, collectionOf, useVariables } from "./lookups";
import { tabSeam } from "./tabSeam";

/** Opens the place where a scope's variables are edited, for an item. */
export function useOpenScope(itemId: string | null) {
  const { store, workspace } = useWorkbench();
  return useCallback(
    (scope: VariableScopeName) => {
      if (scope === "global") return tabSeam.open(globalsTabId(workspace.id));
      if (scope === "environment") {
        const env = activeEnvironment(store);
        if (env) tabSeam.open(env.id);
        return;
      }
      if (scope === "collection") {
        const collection = collectionOf(store, itemId);
        if (collection) tabSeam.open(collection.id, "variables");
      }
    },
    [store, workspace.id, itemId],
  );
}

/**
 * The variables of an item for the inputs inside: their lookup, the places to edit them, and the
 * dialog that adds a missing one. Without an item only the environment and the globals apply.
 */
export function VariableScope({ itemId = null, children }: { itemId?: string | null; children: ReactNode }) {
  const { store, workspace, canEditItems } = useWorkbench();
  const lookup = useVariables(store, itemId);
  useEnvironmentStore((s) => s.activeEnvId);
  const onEdit = useOpenScope(itemId);
  const [adding, setAdding] = useState<{ name: string; targets: AddVariableTarget[] } | null>(null);
  const onAdd = useCallback(
    (name: string) => {
      const targets: AddVariableTarget[] = [];
      const env = canEditItems ? activeEnvironment(store) : null;
      if (env) targets.push({ scope: "environment", label: `Environment · ${env.payload.name}` });
      const collection = canEditItems ? collectionOf(store, itemId) : null;
      if (collection) targets.push({ scope: "collection", label: `Collection · ${collection.payload.name}` });
      targets.push({ scope: "global", label: "Globals" });
      setAdding({ name, targets });
    },
    [store, itemId, canEditItems],
  );
  return (
    <VariableProvider lookup={lookup} onEdit={onEdit} onAdd={onAdd}>
      {children}
      {adding && (
        <AddVariableDialog
          name={adding.name}
          targets={adding.targets}
          onAdd={(scope, name, value) => void addVariable(store, workspace.id, itemId, scope, name, value)}
          onClose={() => setAdding(null)}
        />
      )}
    </VariableProvider>
  );
}
