// The substitution behind `vl.variables.replaceIn`: the same routine the rest of the interface
// uses, over the four scopes as the script currently holds them.
import { substituteVariables } from "../shared/variables/substitution";
import type { ResolvedVariable, VariableResolver, VariableScopeName } from "../shared/variables/resolver";

type ScopeMaps = Partial<Record<"local" | "environment" | "collection" | "globals", unknown>>;

const SCOPES: readonly [keyof ScopeMaps, VariableScopeName][] = [
  ["local", "local"],
  ["environment", "environment"],
  ["collection", "collection"],
  ["globals", "global"],
];

/** Precedence local, environment, collection, global; the first scope holding a name wins. */
function resolverOverMaps(scopes: ScopeMaps): VariableResolver {
  const found = new Map<string, ResolvedVariable>();
  for (const [field, scope] of SCOPES) {
    const map = scopes[field];
    if (map === null || typeof map !== "object") continue;
    for (const [name, value] of Object.entries(map)) {
      if (name === "" || typeof value !== "string" || found.has(name)) continue;
      found.set(name, { name, value, scope, secret: false });
    }
  }
  return { get: (name) => found.get(name), list: () => [...found.values()] };
}

/** `text` with its `{{name}}` references substituted from the scopes given as JSON text. */
export function replaceInScopes(text: string, scopesJson: string): string {
  const scopes = JSON.parse(scopesJson) as unknown;
  if (scopes === null || typeof scopes !== "object") return substituteVariables(text, resolverOverMaps({}));
  return substituteVariables(text, resolverOverMaps(scopes as ScopeMaps));
}
