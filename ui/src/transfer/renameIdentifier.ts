// Renaming one identifier in script text without a parser: a single scan that knows comments,
// strings and template literals (with their nested `${...}` expressions), so that only code
// changes. Regular-expression literals are not recognised.

const isIdentifierCode = (code: number): boolean =>
  (code >= 0x61 && code <= 0x7a) || // a-z
  (code >= 0x41 && code <= 0x5a) || // A-Z
  (code >= 0x30 && code <= 0x39) || // 0-9
  code === 0x5f || // _
  code === 0x24; // $

const isWhiteSpace = (char: string): boolean => /\s/.test(char);

/** A property name: the nearest character before it that is not white space is a single `.`. */
function isPropertyName(source: string, start: number): boolean {
  let at = start - 1;
  while (at >= 0 && isWhiteSpace(source[at]!)) at--;
  return source[at] === "." && source[at - 1] !== ".";
}

/** Where a quoted string that opens at `start` ends: after its closing quote or its line break. */
function stringEnd(source: string, start: number): number {
  const quote = source[start];
  let at = start + 1;
  while (at < source.length) {
    const char = source[at]!;
    if (char === "\\") at += 2;
    else if (char === quote || char === "\n") return at + 1;
    else at++;
  }
  return source.length;
}

/** Every whole identifier `oldName` in code (not a property name) becomes `newName`. */
export function renameIdentifier(source: string, oldName: string, newName: string): string {
  const parts: string[] = [];
  /** Open template literals and their expressions, innermost last; empty at the top level. */
  const levels: ({ kind: "template" } | { kind: "expression"; braces: number })[] = [];
  let copiedTo = 0;
  let at = 0;
  while (at < source.length) {
    const level = levels[levels.length - 1];
    const char = source[at]!;
    if (level?.kind === "template") {
      if (char === "\\") {
        at += 2;
      } else if (char === "`") {
        levels.pop();
        at++;
      } else if (char === "$" && source[at + 1] === "{") {
        levels.push({ kind: "expression", braces: 0 });
        at += 2;
      } else {
        at++;
      }
      continue;
    }
    if (char === "/" && source[at + 1] === "/") {
      const end = source.indexOf("\n", at);
      at = end < 0 ? source.length : end;
    } else if (char === "/" && source[at + 1] === "*") {
      const end = source.indexOf("*/", at + 2);
      at = end < 0 ? source.length : end + 2;
    } else if (char === '"' || char === "'") {
      at = stringEnd(source, at);
    } else if (char === "`") {
      levels.push({ kind: "template" });
      at++;
    } else if (level?.kind === "expression" && (char === "{" || char === "}")) {
      if (char === "{") level.braces++;
      else if (level.braces > 0) level.braces--;
      else levels.pop();
      at++;
    } else if (isIdentifierCode(source.charCodeAt(at))) {
      const start = at;
      while (at < source.length && isIdentifierCode(source.charCodeAt(at))) at++;
      if (at - start === oldName.length && source.startsWith(oldName, start) && !isPropertyName(source, start)) {
        parts.push(source.slice(copiedTo, start), newName);
        copiedTo = at;
      }
    } else {
      at++;
    }
  }
  parts.push(source.slice(copiedTo));
  return parts.join("");
}
