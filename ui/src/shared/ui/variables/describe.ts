import { DYNAMIC_VARIABLES, isDynamicVariable } from "../../variables/dynamicVariables";
import { SCOPE_LABELS, type ResolvedScope, type VariableResolver, type VariableScopeName } from "../../variables/resolver";
import { lookupVariable } from "../../variables/substitution";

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
