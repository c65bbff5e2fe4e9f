// Completing variable names after two opening braces, for the one-line input and the code editor.
import { DYNAMIC_VARIABLES } from "../../variables/dynamicVariables";
import { SCOPE_LABELS, type VariableResolver } from "../../variables/resolver";

export interface CompletionQuery {
  /** What was typed after the braces. */
  query: string;
  /** Where the completion starts replacing: just after the braces. */
  from: number;
}

/**
 * The name being typed after the last two opening braces before the caret, or null when the caret
 * is not in a reference being typed. `lineStart` bounds the look back (the code editor's line).
 */
export function completionQuery(text: string, caret: number, selectionEnd = caret, lineStart = 0): CompletionQuery | null {
  if (selectionEnd !== caret) return null;
  const before = text.slice(lineStart, caret);
  const braces = before.lastIndexOf("{{");
  if (braces < 0) return null;
  const query = before.slice(braces + 2);
  if (/[{}\n\r]/.test(query)) return null;
  return { query, from: lineStart + braces + 2 };
}

export interface Suggestion {
  name: string;
  /** The scope label, or "Dynamic". */
  label: string;
}

/** The resolver's names in its order, then the dynamic ones; a query keeps names containing it. */
export function variableSuggestions(resolver: VariableResolver, query: string): Suggestion[] {
  const listed = resolver.list().map((v) => ({ name: v.name, label: SCOPE_LABELS[v.scope] }));
  const names = new Set(listed.map((s) => s.name));
  const dynamic = Object.keys(DYNAMIC_VARIABLES)
    .filter((name) => !names.has(name))
    .map((name) => ({ name, label: SCOPE_LABELS.dynamic }));
  const all = [...listed, ...dynamic];
  const needle = query.trim().toLowerCase();
  return needle === "" ? all : all.filter((s) => s.name.toLowerCase().includes(needle));
}

export interface Inserted {
  text: string;
  caret: number;
}

/** A name typed before and its closing braces, right after the caret. */
const CLOSED_REST = /^[^{}\s]*\}\}/;

/**
 * Puts the name and two closing braces in place of the text from `from` to the caret; when an
 * already closed name follows the caret, it and its braces are replaced too.
 */
export function insertCompletion(text: string, from: number, caret: number, name: string): Inserted {
  const after = text.slice(caret);
  const closed = CLOSED_REST.exec(after);
  const rest = closed ? after.slice(closed[0].length) : after;
  const head = `${text.slice(0, from)}${name}}}`;
  return { text: head + rest, caret: head.length };
}
