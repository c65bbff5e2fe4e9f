import type { ResolvedVariable, VariableResolver, VariableScopeName } from "../shared/variables/resolver";

export { SCOPE_LABELS } from "../shared/variables/resolver";

/** Precedence of the scopes, strongest first; dynamic variables come after all four. */
export const SCOPE_ORDER: readonly VariableScopeName[] = ["local", "environment", "collection", "global"];

/** The fields a resolver reads; stored rows and rows made from plain maps both fit. */
export interface ResolverRow {
  key: string;
  value: string;
  enabled?: boolean;
  secret?: boolean;
}

export type ScopeRows = Partial<Record<VariableScopeName, readonly ResolverRow[]>>;

/**
 * Looks names up over the four scopes in order, rows in order: the first row of a name that is
 * enabled (a missing flag counts as enabled) with a non-empty key wins. Names match exactly.
 */
export function createVariableResolver(scopes: ScopeRows): VariableResolver {
  const entries = new Map<string, ResolvedVariable>();
  for (const scope of SCOPE_ORDER) {
    for (const row of scopes[scope] ?? []) {
      if (row.enabled === false || row.key === "" || entries.has(row.key)) continue;
      entries.set(row.key, { name: row.key, value: row.value, scope, secret: row.secret === true });
    }
  }
  return { get: (name) => entries.get(name), list: () => [...entries.values()] };
}

export const EMPTY_RESOLVER: VariableResolver = createVariableResolver({});

/** Name-to-value map of the enabled rows with a key; the first row of a name wins. */
export function rowsToValues(rows: readonly ResolverRow[]): Record<string, string> {
  const values = new Map<string, string>();
  for (const row of rows) {
    if (row.enabled !== false && row.key !== "" && !values.has(row.key)) values.set(row.key, row.value);
  }
  return Object.fromEntries(values);
}

export function valuesToRows(values: Readonly<Record<string, string>>): ResolverRow[] {
  return Object.entries(values).map(([key, value]) => ({ key, value, enabled: true, secret: false }));
}
