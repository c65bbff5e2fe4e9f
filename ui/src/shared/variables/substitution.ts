import { generateDynamicValue, isDynamicVariable } from "./dynamicVariables";
import { SYSTEM_RANDOM, type RandomSource } from "./randomSource";
import type { ResolvedVariable, VariableResolver } from "./resolver";

/**
 * A reference: two opening braces, one or more characters that are neither braces nor line
 * breaks, two closing braces. The name is the inner text trimmed; an empty name is no reference.
 */
export const VARIABLE_PATTERN = /\{\{([^{}\n\r]+)\}\}/g;

/** How deep values may refer to further variables. */
const MAX_DEPTH = 10;

export interface VariableRef {
  name: string;
  /** Offsets of the whole reference, braces included; `end` exclusive. */
  start: number;
  end: number;
}

export function findVariableRefs(text: string): VariableRef[] {
  const refs: VariableRef[] = [];
  for (const match of text.matchAll(VARIABLE_PATTERN)) {
    const name = (match[1] ?? "").trim();
    if (name !== "") refs.push({ name, start: match.index, end: match.index + match[0].length });
  }
  return refs;
}

/** The resolver's variable; else a dynamic variable (value null); else nothing. User variables win. */
export function lookupVariable(name: string, resolver: VariableResolver): ResolvedVariable | undefined {
  const found = resolver.get(name);
  if (found) return found;
  if (isDynamicVariable(name)) return { name, value: null, scope: "dynamic", secret: false };
  return undefined;
}

export function substituteVariables(
  text: string,
  resolver: VariableResolver,
  source: RandomSource = SYSTEM_RANDOM,
): string {
  return substitute(text, resolver, source, []);
}

function substitute(text: string, resolver: VariableResolver, source: RandomSource, chain: string[]): string {
  if (!text.includes("{{")) return text;
  return text.replace(VARIABLE_PATTERN, (whole, inner: string) => {
    const name = inner.trim();
    if (name === "") return whole;
    const variable = resolver.get(name);
    if (variable) {
      // A cycle or a chain that is too deep stays as the literal reference.
      if (chain.includes(name) || chain.length >= MAX_DEPTH) return whole;
      return substitute(variable.value ?? "", resolver, source, [...chain, name]);
    }
    if (isDynamicVariable(name)) return generateDynamicValue(name, source);
    return whole;
  });
}

/** Distinct names of the text's own references that nothing resolves, in order of appearance. */
export function unresolvedVariables(text: string, resolver: VariableResolver): string[] {
  const names = new Set<string>();
  for (const ref of findVariableRefs(text)) {
    if (!lookupVariable(ref.name, resolver)) names.add(ref.name);
  }
  return [...names];
}
