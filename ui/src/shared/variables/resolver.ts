// The lookup object that variable references are resolved through. It is built over the four
// scopes by the send pipeline; the routines here only consult it.

/** Where a variable's value comes from, strongest first. */
export const VARIABLE_SCOPE_NAMES = ["local", "environment", "collection", "global"] as const;
export type VariableScopeName = (typeof VARIABLE_SCOPE_NAMES)[number];

/** A lookup also reports the built-in dynamic variables, after all four scopes. */
export type ResolvedScope = VariableScopeName | "dynamic";

export const SCOPE_LABELS: Record<ResolvedScope, string> = {
  local: "Local",
  environment: "Environment",
  collection: "Collection",
  global: "Global",
  dynamic: "Dynamic",
};

export interface ResolvedVariable {
  name: string;
  /** null for a dynamic variable: its value is made fresh on every use. */
  value: string | null;
  scope: ResolvedScope;
  secret: boolean;
}

export interface VariableResolver {
  get(name: string): ResolvedVariable | undefined;
  /** One entry per name. */
  list(): ResolvedVariable[];
}
