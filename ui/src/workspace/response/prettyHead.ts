// The first lines of a large JSON body's pretty form, read from the start of its text alone: the
// view shows them while the worker pretty-prints the whole, which then takes their place. Only a
// start that the whole's pretty form (`JSON.stringify(JSON.parse(text), null, 2)`) gives back as
// it stands is taken: numbers written as the engine writes them, strings with no escapes but the
// ones it writes, no repeated keys and no keys that are array indexes (it moves those first).

/** An object's key the engine orders before the others: an array index. */
const INDEX_KEY = /^(?:0|[1-9]\d{0,9})$/;
const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
/** The escapes the engine writes itself (`\/` and `\u` it writes otherwise or not at all). */
const KEPT_ESCAPES = new Set(['"', "\\", "b", "f", "n", "r", "t"]);
const LITERALS = ["true", "false", "null"];

/** What comes next: a value, an object's key, or what follows a value (a comma or a closing bracket). */
type Expect = "value" | "key" | "after";

/**
 * The complete lines at the start of the pretty form of the JSON text that `text` begins with (at
 * most `maxLines`), or null where that start is not JSON or would not be given back as it stands.
 * A token cut off at the end of `text` ends the lines before it.
 */
export function prettyJsonHead(text: string, maxLines: number): string[] | null {
  const lines: string[] = [];
  /** Per open bracket: the keys of an object so far, null for an array. */
  const open: (Set<string> | null)[] = [];
  let line = "";
  let at = 0;
  let expect: Expect = "value";
  /** Ends the line; answers whether enough lines are made. */
  const endLine = () => {
    lines.push(line);
    line = "  ".repeat(open.length);
    return lines.length >= maxLines;
  };
  const skipBlanks = (from: number) => {
    let i = from;
    while (i < text.length && " \t\n\r".includes(text[i]!)) i++;
    return i;
  };
  /** The string token at `at` as written: null where it is not kept as it stands, undefined where it is cut off. */
  const stringAt = (): string | null | undefined => {
    for (let i = at + 1; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c === 0x22) return text.slice(at, i + 1);
      if (c < 0x20) return null;
      if (c === 0x5c) {
        if (i + 1 >= text.length) return undefined;
        if (!KEPT_ESCAPES.has(text[++i]!)) return null;
      }
    }
    return undefined;
  };

  for (;;) {
    at = skipBlanks(at);
    if (at >= text.length) {
      // The whole value read: its last line is complete.
      if (open.length === 0 && expect === "after" && line !== "") lines.push(line);
      return lines.slice(0, maxLines);
    }
    const c = text[at]!;
    if (expect === "after") {
      if (open.length === 0) return null;
      const object = open.at(-1) !== null;
      if (c === ",") {
        line += ",";
        at++;
        if (endLine()) return lines;
        expect = object ? "key" : "value";
      } else if (c === (object ? "}" : "]")) {
        at++;
        lines.push(line);
        if (lines.length >= maxLines) return lines;
        open.pop();
        line = "  ".repeat(open.length) + c;
      } else return null;
    } else if (expect === "key") {
      if (c !== '"') return null;
      const token = stringAt();
      if (token === null) return null;
      if (token === undefined) return lines;
      const key = token.includes("\\") ? (JSON.parse(token) as string) : token.slice(1, -1);
      const keys = open.at(-1)!;
      if ((INDEX_KEY.test(key) && Number(key) < 4294967295) || keys.has(key)) return null;
      keys.add(key);
      const colon = skipBlanks(at + token.length);
      if (colon >= text.length) return lines;
      if (text[colon] !== ":") return null;
      line += `${token}: `;
      at = colon + 1;
      expect = "value";
    } else if (c === "{" || c === "[") {
      const close = c === "{" ? "}" : "]";
      const next = skipBlanks(at + 1);
      if (next >= text.length) return lines;
      if (text[next] === close) {
        line += c + close;
        at = next + 1;
        expect = "after";
      } else {
        line += c;
        open.push(c === "{" ? new Set() : null);
        at++;
        if (endLine()) return lines;
        expect = c === "{" ? "key" : "value";
      }
    } else if (c === '"') {
      const token = stringAt();
      if (token === null) return null;
      if (token === undefined) return lines;
      line += token;
      at += token.length;
      expect = "after";
    } else if (c === "-" || (c >= "0" && c <= "9")) {
      NUMBER.lastIndex = at;
      const token = NUMBER.exec(text)?.[0];
      if (token === undefined) return null;
      if (at + token.length >= text.length) return lines;
      if (String(Number(token)) !== token) return null;
      line += token;
      at += token.length;
      expect = "after";
    } else {
      const literal = LITERALS.find((word) => word[0] === c);
      if (literal === undefined) return null;
      const written = text.slice(at, at + literal.length);
      if (written !== literal) return literal.startsWith(written) && at + written.length >= text.length ? lines : null;
      line += literal;
      at += literal.length;
      expect = "after";
    }
  }
}
