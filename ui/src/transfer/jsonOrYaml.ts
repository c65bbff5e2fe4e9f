// Reading an imported file as JSON or YAML. YAML goes to the quick reader of plainYaml.ts first;
// what it leaves goes to the yaml package, whose aliases are checked before the document is
// turned into values: at most 100 alias nodes, counted first, no alias inside the node it names,
// and a bound on how much the aliases may add, since aliases of aliases multiply (ten aliases of
// a list of ten aliases of ... grow tenfold per level within the alias limit).
import { isAlias, isMap, isPair, isScalar, isSeq, parseDocument, type Node } from "yaml";
import { ImportError } from "./importBuilder";
import { readPlainYaml } from "./plainYaml";

export const YAML_ALIAS_LIMIT = 100;
/**
 * How much the aliases of a document may add to it when they are expanded, counting one for
 * each node and one for each character of a text.
 */
export const YAML_EXPANSION_LIMIT = 20_000_000;

const INVALID = "The file is not valid JSON or YAML";

function invalid(reason?: string): ImportError {
  const line = reason?.split("\n", 1)[0]?.trim();
  return new ImportError(line ? `${INVALID} (${line}).` : `${INVALID}.`);
}

const errorMessage = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function childrenOf(node: Node): Node[] {
  const children: Node[] = [];
  const items: unknown[] = isMap(node) || isSeq(node) ? node.items : [];
  for (const item of items) {
    if (isPair(item)) {
      for (const part of [item.key, item.value]) if (part && typeof part === "object") children.push(part as Node);
    } else if (item && typeof item === "object") {
      children.push(item as Node);
    }
  }
  return children;
}

/** A node's own weight: one, plus the length of its text for a scalar. */
function weightOf(node: Node): number {
  return isScalar(node) && typeof node.value === "string" ? 1 + node.value.length : 1;
}

/** Refuses a document of more than 100 alias nodes, whatever they would expand to. */
function countAliases(root: Node): void {
  let aliases = 0;
  const pending = [root];
  for (let node = pending.pop(); node !== undefined; node = pending.pop()) {
    if (isAlias(node) && ++aliases > YAML_ALIAS_LIMIT) throw invalid(`the document has more than ${YAML_ALIAS_LIMIT} aliases`);
    for (const child of childrenOf(node)) pending.push(child);
  }
}

/**
 * Walks the nodes in document order (without following aliases, and without recursion, so no
 * nesting exhausts the stack), weighing each node with its aliases expanded. An alias names the
 * last node with its anchor before it.
 */
function checkAliases(root: Node): void {
  const anchors = new Map<string, Node>();
  const sizes = new Map<Node, number>();
  const open = new Set<Node>();
  let written = 0; // the weight of the nodes as they stand in the text
  const stack: { node: Node; children: Node[]; next: number; size: number }[] = [];
  const enter = (node: Node): number | null => {
    written += weightOf(node);
    if (isAlias(node)) {
      const target = anchors.get(node.source);
      if (target === undefined) return 1; // reported when the values are made
      if (open.has(target)) throw invalid(`the alias *${node.source} is inside the node it refers to`);
      return sizes.get(target) ?? 1;
    }
    if ((isScalar(node) || isMap(node) || isSeq(node)) && node.anchor) anchors.set(node.anchor, node);
    const children = childrenOf(node);
    if (children.length === 0) {
      sizes.set(node, weightOf(node));
      return weightOf(node);
    }
    open.add(node);
    stack.push({ node, children, next: 0, size: weightOf(node) });
    return null;
  };
  const finished = (size: number) => {
    const parent = stack[stack.length - 1];
    if (parent) parent.size += size;
  };
  const rootSize = enter(root);
  if (rootSize !== null) return;
  while (stack.length > 0) {
    const frame = stack[stack.length - 1]!;
    if (frame.next < frame.children.length) {
      const size = enter(frame.children[frame.next++]!);
      if (size !== null) finished(size);
      continue;
    }
    stack.pop();
    open.delete(frame.node);
    sizes.set(frame.node, frame.size);
    if (frame.size - written > YAML_EXPANSION_LIMIT) {
      throw new ImportError(
        `The YAML file's aliases would expand it by more than ${YAML_EXPANSION_LIMIT / 1_000_000} MB; it cannot be imported.`,
      );
    }
    finished(frame.size);
  }
}

function parseYaml(text: string): unknown {
  // Most documents are read by the quick reader; it has no aliases and leaves every fault to
  // the full reader, which gives the messages.
  const quick = readPlainYaml(text);
  if (quick) return quick.value;
  const doc = parseDocument(text, { logLevel: "error", uniqueKeys: true });
  if (doc.errors.length > 0) throw invalid(doc.errors[0]!.message);
  if (doc.contents) {
    countAliases(doc.contents);
    checkAliases(doc.contents);
  }
  try {
    // The aliases were counted and bounded above; the reader's own alias rule is a different one.
    return doc.toJS({ maxAliasCount: -1 });
  } catch (error) {
    throw invalid(error instanceof Error ? error.message : undefined);
  }
}

/** A JSON text (one that starts with { or [ and parses), else a YAML document. */
export function parseJsonOrYaml(text: string): unknown {
  const trimmed = text.trim();
  if (!trimmed.startsWith("{") && !trimmed.startsWith("[")) return parseYaml(text);
  try {
    return JSON.parse(trimmed) as unknown;
  } catch (jsonError) {
    // A YAML flow document may still read; when it does not, the text was meant as JSON, and
    // JSON's own message says where it goes wrong.
    try {
      return parseYaml(text);
    } catch {
      throw new ImportError(`The file is not valid JSON (${errorMessage(jsonError).replace(/\s+/g, " ")}).`);
    }
  }
}
