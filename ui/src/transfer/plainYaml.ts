// A quick reader for the YAML that API descriptions are written in: block mappings and
// sequences, plain, quoted and block scalars, comments, and flow collections on one line. It
// answers null for anything else (anchors, aliases, tags, directives, several documents, tabs,
// complex keys, a duplicate key, anything it finds wrong), and the full reader takes the text
// instead, with its own rules and messages. What it answers is exactly what the full reader
// gives as YAML 1.2 core values; it only gets there many times faster.

/** Thrown inside the reader when the text needs the full reader. */
const NEEDS_FULL_READER = Symbol("needs the full reader");
const fail = (): never => {
  throw NEEDS_FULL_READER;
};

/** How deep one line's flow collections may nest here. */
const MAX_FLOW_DEPTH = 64;

const isSpace = (c: string | undefined) => c === " ";
/** A line that is an entry of a block sequence. */
const isEntry = (content: string) => content === "-" || content.startsWith("- ");
/** Characters that may not begin a plain scalar here. */
const INDICATORS = new Set(["-", "?", ":", ",", "[", "]", "{", "}", "#", "&", "*", "!", "|", ">", "'", '"', "%", "@", "`"]);

const INT = /^[-+]?[0-9]+$/;
const FLOAT = /^[-+]?(?:\.[0-9]+|[0-9]+(?:\.[0-9]*)?)(?:[eE][-+]?[0-9]+)?$/;

/** A plain scalar as a YAML 1.2 core value. */
function plainValue(text: string): unknown {
  const first = text.charCodeAt(0);
  // Letters other than n, N, t, T, f, F start texts only; most scalars are told apart here.
  if (text === "" || text === "~") return null;
  if (first === 110 || first === 78) return text === "null" || text === "Null" || text === "NULL" ? null : text;
  if (first === 116 || first === 84) return text === "true" || text === "True" || text === "TRUE" ? true : text;
  if (first === 102 || first === 70) return text === "false" || text === "False" || text === "FALSE" ? false : text;
  const numeric = (first >= 48 && first <= 57) || first === 43 || first === 45 || first === 46;
  if (!numeric) return text;
  if (INT.test(text)) return Number(text);
  if (/^0o[0-7]+$/.test(text)) return parseInt(text.slice(2), 8);
  if (/^0x[0-9a-fA-F]+$/.test(text)) return parseInt(text.slice(2), 16);
  if (FLOAT.test(text)) return Number(text);
  if (/^[-+]?\.(?:inf|Inf|INF)$/.test(text)) return text.startsWith("-") ? -Infinity : Infinity;
  if (/^\.(?:nan|NaN|NAN)$/.test(text)) return NaN;
  return text;
}

const ESCAPES: Readonly<Record<string, string>> = {
  "0": "\0",
  a: "\x07",
  b: "\b",
  t: "\t",
  "\t": "\t",
  n: "\n",
  v: "\v",
  f: "\f",
  r: "\r",
  e: "\x1b",
  " ": " ",
  '"': '"',
  "/": "/",
  "\\": "\\",
  N: "\x85",
  _: "\xa0",
  L: "\u2028",
  P: "\u2029",
};
const HEX_ESCAPES: Readonly<Record<string, number>> = { x: 2, u: 4, U: 8 };

class Reader {
  /** Per line: where it starts and ends in the text (without its line feed), and its indentation. */
  private readonly starts: Int32Array;
  private readonly ends: Int32Array;
  private readonly indents: Int32Array;
  private readonly count: number;
  private line = 0;

  constructor(private readonly text: string) {
    let count = 1;
    for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) count++;
    // The line break that ends the last line starts no line of its own.
    if (count > 1 && text.endsWith("\n")) count--;
    this.count = count;
    this.starts = new Int32Array(count);
    this.ends = new Int32Array(count);
    this.indents = new Int32Array(count);
    let start = 0;
    for (let i = 0; i < count; i++) {
      let end = text.indexOf("\n", start);
      if (end < 0) end = text.length;
      let n = start;
      while (n < end && text.charCodeAt(n) === 32) n++;
      this.starts[i] = start;
      this.ends[i] = end;
      this.indents[i] = n - start;
      start = end + 1;
    }
  }

  read(): unknown {
    while (this.line < this.count && this.isBlank(this.line)) this.line++;
    if (this.line < this.count && /^---(?: +#.*)?$/.test(this.lineText(this.line))) this.line++;
    this.skipBlank();
    if (this.line >= this.count) return null;
    const value = this.blockNode(-1);
    this.skipBlank();
    if (this.line < this.count) fail();
    return value;
  }

  private lineText(i: number): string {
    return this.text.slice(this.starts[i], this.ends[i]);
  }

  /** The line without its indentation. */
  private content(i: number): string {
    return this.text.slice(this.starts[i]! + this.indents[i]!, this.ends[i]);
  }

  /** Lines of nothing but blanks. */
  private isEmpty(i: number): boolean {
    return this.starts[i]! + this.indents[i]! === this.ends[i];
  }

  /** Empty lines and lines of only a comment. */
  private isBlank(i: number): boolean {
    return this.isEmpty(i) || this.text.charCodeAt(this.starts[i]! + this.indents[i]!) === 35;
  }

  private skipBlank(): void {
    while (this.line < this.count && this.isBlank(this.line)) this.line++;
    // Document markers and directives belong to the full reader.
    if (this.line < this.count && this.indents[this.line] === 0) {
      const start = this.starts[this.line];
      if (this.text.startsWith("---", start) || this.text.startsWith("...", start) || this.text.startsWith("%", start)) fail();
    }
  }

  /** The node on the next lines indented more than `parent`; null when there is none. */
  private blockNode(parent: number): unknown {
    this.skipBlank();
    if (this.line >= this.count) return null;
    const indent = this.indents[this.line]!;
    if (indent <= parent) return null;
    const content = this.content(this.line);
    if (isEntry(content)) return this.sequence(indent);
    if (this.keyOf(content) !== null) return this.mapping(indent);
    // A flow document is the full reader's.
    if (parent < 0 && (content[0] === "[" || content[0] === "{")) fail();
    // A scalar on a line of its own.
    return this.inlineValue(content, parent);
  }

  /** The next line of a collection at `indent` without its indentation; null where the collection ends. */
  private nextAt(indent: number): string | null {
    this.skipBlank();
    if (this.line >= this.count) return null;
    const n = this.indents[this.line]!;
    if (n < indent) return null;
    if (n > indent) fail();
    return this.content(this.line);
  }

  private sequence(indent: number): unknown[] {
    const list: unknown[] = [];
    for (let content = this.nextAt(indent); content !== null && isEntry(content); content = this.nextAt(indent)) {
      let column = 1;
      while (isSpace(content[column])) column++;
      const rest = content.slice(column);
      if (rest === "" || rest.startsWith("#")) {
        this.line++;
        list.push(this.blockNode(indent));
      } else if (isEntry(rest)) {
        fail();
      } else if (rest[0] !== "[" && rest[0] !== "{" && this.keyOf(rest) !== null) {
        // A mapping that starts on the entry's line: read it as if its first line began there.
        this.indents[this.line] = indent + column;
        list.push(this.mapping(indent + column));
      } else {
        list.push(this.inlineValue(rest, indent));
      }
    }
    return list;
  }

  private mapping(indent: number): Record<string, unknown> {
    const map: Record<string, unknown> = {};
    for (let content = this.nextAt(indent); content !== null && !isEntry(content); content = this.nextAt(indent)) {
      const entry = this.keyOf(content);
      if (entry === null) fail();
      const [key, rest] = entry!;
      if (Object.hasOwn(map, key) || key === "__proto__" || key === "<<") fail();
      let value: unknown;
      if (rest === "" || rest.startsWith("#")) {
        this.line++;
        this.skipBlank();
        // A sequence may stand at its key's own indentation.
        if (this.line < this.count && this.indents[this.line] === indent && isEntry(this.content(this.line))) value = this.sequence(indent);
        else value = this.blockNode(indent);
      } else {
        value = this.inlineValue(rest, indent);
      }
      map[key] = value;
    }
    return map;
  }

  /** The key of a `key: value` line and what follows the colon (trimmed), or null. */
  private keyOf(content: string): [string, string] | null {
    const first = content[0]!;
    if (first === '"' || first === "'") {
      let end: number;
      let key: string;
      if (first === "'") {
        end = content.indexOf("'", 1);
        while (end >= 0 && content[end + 1] === "'") end = content.indexOf("'", end + 2);
        if (end < 0) return null;
        key = content.slice(1, end).replace(/''/g, "'");
      } else {
        end = 1;
        while (end < content.length && content[end] !== '"') end += content[end] === "\\" ? 2 : 1;
        if (end >= content.length) return null;
        key = unescapeDouble(content.slice(1, end));
      }
      let after = end + 1;
      while (isSpace(content[after])) after++;
      if (content[after] !== ":" || !(after + 1 === content.length || isSpace(content[after + 1]))) return null;
      return [key, content.slice(after + 1).trim()];
    }
    if (INDICATORS.has(first)) return null;
    for (let i = content.indexOf(":"); i >= 0; i = content.indexOf(":", i + 1)) {
      if (i + 1 < content.length && !isSpace(content[i + 1])) continue;
      const raw = content.slice(0, i);
      if (raw.includes(" #")) return null;
      const key = raw.trimEnd();
      const value = plainValue(key);
      return [value === null ? "" : String(value), content.slice(i + 1).trim()];
    }
    return null;
  }

  /** A scalar or one-line flow collection that starts on the current line; moves past its lines. */
  private inlineValue(text: string, parent: number): unknown {
    const first = text[0]!;
    if (first === '"' || first === "'") return this.quoted(text, parent);
    if (first === "|" || first === ">") return this.blockScalar(text, parent);
    if (first === "[" || first === "{") {
      const flow = new FlowReader(text);
      const value = flow.value(0);
      flow.end();
      this.line++;
      return value;
    }
    if (INDICATORS.has(first) && !((first === "-" || first === "?" || first === ":") && text.length > 1 && !isSpace(text[1]))) fail();
    return this.plain(text, parent);
  }

  /** A plain scalar, folded over the lines indented more than `parent` that continue it. */
  private plain(text: string, parent: number): unknown {
    const own = plainPart(text);
    this.line++;
    let folded: string | null = null;
    let breaks = 0;
    while (this.line < this.count) {
      if (this.isEmpty(this.line)) {
        breaks++;
        this.line++;
        continue;
      }
      if (this.indents[this.line]! <= parent) break;
      const part = this.content(this.line).trimEnd();
      if (part.startsWith("#")) fail();
      const cut = plainPart(part);
      if (cut !== part) fail(); // a comment after a continued line
      folded = (folded ?? own) + (breaks === 0 ? " " : "\n".repeat(breaks)) + part;
      breaks = 0;
      this.line++;
    }
    // Empty lines after the scalar belong to no one; step back to the first of them.
    this.line -= breaks;
    return folded === null ? plainValue(own) : folded;
  }

  /** A quoted scalar, on one line or folded over several. */
  private quoted(text: string, parent: number): string {
    const quote = text[0]!;
    let raw = "";
    let rest = text.slice(1);
    for (;;) {
      const end = quote === "'" ? singleEnd(rest) : doubleEnd(rest);
      if (end >= 0) {
        raw += rest.slice(0, end);
        const after = rest.slice(end + 1).trimStart();
        if (after !== "" && !after.startsWith("#")) fail();
        if (after.startsWith("#") && end + 1 === rest.length - after.length) fail(); // "#" right after the quote
        break;
      }
      // The scalar goes on: fold the line break (an escaped one in double quotes joins).
      let breaks = 0;
      this.line++;
      while (this.line < this.count && this.isEmpty(this.line)) {
        breaks++;
        this.line++;
      }
      if (this.line >= this.count || this.indents[this.line]! <= parent) fail();
      const line = this.content(this.line);
      if (quote === '"' && /(?:^|[^\\])(?:\\\\)*\\$/.test(rest)) {
        if (breaks > 0) fail();
        raw += rest.slice(0, -1);
      } else {
        raw = raw + rest.replace(/ +$/, "") + (breaks === 0 ? " " : quote === '"' ? "\\n".repeat(breaks) : "\n".repeat(breaks));
      }
      rest = line;
    }
    this.line++;
    return quote === "'" ? raw.replace(/''/g, "'") : unescapeDouble(raw);
  }

  /** A literal (|) or folded (>) block scalar whose header is `header`. */
  private blockScalar(header: string, parent: number): string {
    const match = /^([|>])([-+]?)(?: +#.*)?$/.exec(header.trimEnd());
    if (!match) fail();
    const folded = match![1] === ">";
    const chomping = match![2];
    this.line++;
    let indent = -1;
    let leadingBlanks = 0; // the widest empty line before the first line of text
    const body: string[] = [];
    while (this.line < this.count) {
      const n = this.indents[this.line]!;
      const start = this.starts[this.line]!;
      if (this.isEmpty(this.line)) {
        // Blanks past the indentation are text; before the first line they are the full reader's.
        if (indent < 0) leadingBlanks = Math.max(leadingBlanks, n);
        body.push(indent >= 0 && n > indent ? this.text.slice(start + indent, this.ends[this.line]) : "");
        this.line++;
        continue;
      }
      if (indent < 0) {
        if (n <= parent) break;
        indent = n;
        if (leadingBlanks > indent) fail();
      }
      if (n < indent) break;
      body.push(this.text.slice(start + indent, this.ends[this.line]));
      this.line++;
    }
    let last = body.length;
    while (last > 0 && body[last - 1] === "") last--;
    const trailing = body.length - last;
    // Trailing empty lines are no one's but the scalar's own keep chomping; step back before them.
    this.line -= trailing;
    if (last === 0) {
      if (chomping === "+" && trailing > 0) fail();
      return "";
    }
    let text: string;
    if (folded) {
      // A break between two lines of text folds into a blank, or into the empty lines after it;
      // beside a more-indented line every break stays. Empty lines before the text stay too.
      let first = 0;
      while (body[first] === "") first++;
      text = "\n".repeat(first) + body[first]!;
      let breaks = 0;
      for (let i = first + 1; i < last; i++) {
        const line = body[i]!;
        if (line === "") {
          breaks++;
          continue;
        }
        const kept = line.startsWith(" ") || body[i - 1 - breaks]!.startsWith(" ");
        text += kept ? "\n".repeat(breaks + 1) + line : breaks === 0 ? ` ${line}` : "\n".repeat(breaks) + line;
        breaks = 0;
      }
    } else {
      text = body.slice(0, last).join("\n");
    }
    if (chomping === "-") return text;
    if (chomping === "+") return `${text}\n${"\n".repeat(trailing)}`;
    return `${text}\n`;
  }
}

/** A plain scalar's text on one line: up to a comment, trailing blanks removed. */
function plainPart(text: string): string {
  const comment = text.indexOf(" #");
  const part = (comment >= 0 ? text.slice(0, comment) : text).trimEnd();
  // A colon and a blank would begin a mapping, which cannot stand here.
  if (part.includes(": ") || part.endsWith(":")) fail();
  return part;
}

/** Where the closing single quote is ('' is a quote), or -1. */
function singleEnd(text: string): number {
  let end = text.indexOf("'");
  while (end >= 0 && text[end + 1] === "'") end = text.indexOf("'", end + 2);
  return end;
}

/** Where the closing double quote is, or -1. */
function doubleEnd(text: string): number {
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "\\") i++;
    else if (c === '"') return i;
  }
  return -1;
}

function unescapeDouble(raw: string): string {
  if (!raw.includes("\\")) return raw;
  let out = "";
  for (let i = 0; i < raw.length; i++) {
    const c = raw[i]!;
    if (c !== "\\") {
      out += c;
      continue;
    }
    const next = raw[++i];
    if (next === undefined) fail();
    const simple = ESCAPES[next!];
    if (simple !== undefined) {
      out += simple;
      continue;
    }
    const digits = HEX_ESCAPES[next!];
    if (digits === undefined) fail();
    const hex = raw.slice(i + 1, i + 1 + digits!);
    if (!new RegExp(`^[0-9a-fA-F]{${digits}}$`).test(hex)) fail();
    const code = parseInt(hex, 16);
    if (code > 0x10ffff) fail();
    out += String.fromCodePoint(code);
    i += digits!;
  }
  return out;
}

/** Flow collections and their scalars within one line. */
class FlowReader {
  private at = 0;

  constructor(private readonly text: string) {}

  private blanks(): void {
    while (this.text[this.at] === " ") this.at++;
  }

  end(): void {
    this.blanks();
    if (this.at < this.text.length && this.text[this.at] !== "#") fail();
    if (this.text[this.at] === "#" && this.text[this.at - 1] !== " ") fail();
  }

  value(depth: number): unknown {
    if (depth > MAX_FLOW_DEPTH) fail();
    this.blanks();
    const c = this.text[this.at];
    if (c === "[") return this.list(depth);
    if (c === "{") return this.map(depth);
    if (c === '"' || c === "'") return this.quoted();
    return plainValue(this.plain());
  }

  private list(depth: number): unknown[] {
    this.at++;
    const list: unknown[] = [];
    this.blanks();
    if (this.text[this.at] === "]") {
      this.at++;
      return list;
    }
    for (;;) {
      list.push(this.value(depth + 1));
      this.blanks();
      const c = this.text[this.at++];
      if (c === "]") return list;
      if (c !== ",") fail();
      this.blanks();
      if (this.text[this.at] === "]") fail(); // a trailing comma
    }
  }

  private map(depth: number): Record<string, unknown> {
    this.at++;
    const map: Record<string, unknown> = {};
    this.blanks();
    if (this.text[this.at] === "}") {
      this.at++;
      return map;
    }
    for (;;) {
      this.blanks();
      const c = this.text[this.at];
      const keyValue = c === '"' || c === "'" ? this.quoted() : plainValue(this.plain());
      if (keyValue !== null && typeof keyValue === "object") fail();
      const key = keyValue === null ? "" : String(keyValue);
      this.blanks();
      if (this.text[this.at] !== ":") fail();
      this.at++;
      if (!(this.text[this.at] === " ")) fail();
      if (Object.hasOwn(map, key) || key === "__proto__" || key === "<<") fail();
      map[key] = this.value(depth + 1);
      this.blanks();
      const next = this.text[this.at++];
      if (next === "}") return map;
      if (next !== ",") fail();
      this.blanks();
      if (this.text[this.at] === "}") fail();
    }
  }

  private quoted(): string {
    const quote = this.text[this.at]!;
    const rest = this.text.slice(this.at + 1);
    const end = quote === "'" ? singleEnd(rest) : doubleEnd(rest);
    if (end < 0) fail();
    this.at += end + 2;
    const raw = rest.slice(0, end);
    return quote === "'" ? raw.replace(/''/g, "'") : unescapeDouble(raw);
  }

  /** A plain scalar in a flow: up to a flow indicator, or a colon and a blank. */
  private plain(): string {
    const start = this.at;
    const first = this.text[start];
    if (first === undefined || INDICATORS.has(first)) fail();
    while (this.at < this.text.length) {
      const c = this.text[this.at]!;
      if (c === "," || c === "[" || c === "]" || c === "{" || c === "}") break;
      if (c === ":" && (this.text[this.at + 1] === " " || this.text[this.at + 1] === undefined || ",[]{}".includes(this.text[this.at + 1]!))) break;
      if (c === "#" && this.text[this.at - 1] === " ") fail();
      this.at++;
    }
    const part = this.text.slice(start, this.at).trimEnd();
    if (part === "") fail();
    return part;
  }
}

/**
 * The values of a YAML text in the plain form that API descriptions use, or null when the text
 * needs the full reader.
 */
export function readPlainYaml(text: string): { value: unknown } | null {
  // Line breaks are read as line feeds, as YAML does.
  const lines = text.includes("\r") ? text.replace(/\r\n/g, "\n") : text;
  if (lines.includes("\t") || lines.includes("\r") || lines.charCodeAt(0) === 0xfeff) return null;
  try {
    return { value: new Reader(lines).read() };
  } catch (error) {
    if (error === NEEDS_FULL_READER || error instanceof RangeError) return null;
    throw error;
  }
}
