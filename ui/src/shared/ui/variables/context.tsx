// The variables that apply where an input sits, and what the inputs may offer around them.
import { createContext, useContext, useMemo, type ReactNode } from "react";
import { DYNAMIC_VARIABLES, isDynamicVariable } from "../../variables/dynamicVariables";
import { SCOPE_LABELS, type ResolvedScope, type VariableResolver, type VariableScopeName } from "../../variables/resolver";
import { lookupVariable } from "../../variables/substitution";

export interface VariableContextValue {
  lookup: VariableResolver;
  /** Opens the place where that scope's variables are edited. */
  onEdit?: (scope: VariableScopeName) => void;
  /** Offers to add a missing variable. */
  onAdd?: (name: string) => void;
}

export const VariableContext = createContext<VariableContextValue | null>(null);

/** The context of the nearest provider, or null: inputs outside any are plain inputs. */
export function useVariableContext(): VariableContextValue | null {
  return useContext(VariableContext);
}

export interface VariableProviderProps extends VariableContextValue {
  children: ReactNode;
}

export function VariableProvider({ lookup, onEdit, onAdd, children }: VariableProviderProps) {
  const value = useMemo(() => ({ lookup, onEdit, onAdd }), [lookup, onEdit, onAdd]);
  return <VariableContext.Provider value={value}>{children}</VariableContext.Provider>;
}

export type VariableDescription =
  | { kind: "missing"; name: string }
  | { kind: "dynamic"; name: string; scopeLabel: string; description: string }
  | { kind: "user"; name: string; scope: VariableScopeName; scopeLabel: string; value: string; secret: boolean };

/** What the hover card shows for a name. */
export function describeVariable(name: string, lookup: VariableResolver): VariableDescription {
  const found = lookupVariable(name, lookup);
  if (!found) return { kind: "missing", name };
  if (found.scope === "dynamic") {
    const description = isDynamicVariable(name) ? DYNAMIC_VARIABLES[name].description : "";
    return { kind: "dynamic", name, scopeLabel: SCOPE_LABELS.dynamic, description };
  }
  const scope: Exclude<ResolvedScope, "dynamic"> = found.scope;
  return { kind: "user", name, scope, scopeLabel: SCOPE_LABELS[scope], value: found.value ?? "", secret: found.secret };
}
