// Splitting a pasted cURL command line into its words the way a POSIX shell would, after
// joining continued lines (backslashes, or carets of a Windows command line). Nothing is
// expanded: variable references stay as $NAME and glob patterns as their text.
//
// The shell-quote package's splitter reads a # inside a word as the start of a comment, which
// cuts -# (a curl switch) and URL fragments, so the splitting is done here.

const CONTINUATION = /\\\r?\n/g;
const WINDOWS_MARKS = /\^"|\^(?:\r?\n|$)/m;
const CARET = /\^(?:(\r?\n)|([\s\S])|$)/g;
const BLANK = /[ \t\r\n]/;
/** Characters that start a control operator or a redirection: each ends the command. */
const CONTROL = /[|&;<>()]/;
const NAME_START = /[A-Za-z_]/;
const NAME_PART = /[A-Za-z0-9_]/;

/** Continued lines joined; a Windows command line also loses its escaping carets. */
export function joinCommandLines(text: string): string {
  const joined = text.replace(CONTINUATION, " ");
  if (!WINDOWS_MARKS.test(joined)) return joined;
  return joined.replace(CARET, (_match, lineBreak: string | undefined, kept: string | undefined) =>
    lineBreak !== undefined ? " " : (kept ?? ""),
  );
}

const C_ESCAPES: Readonly<Record<string, string>> = {
  a: "\x07", b: "\b", e: "\x1b", E: "\x1b", f: "\f", n: "\n", r: "\r", t: "\t", v: "\v",
  "\\": "\\", "'": "'", '"': '"', "?": "?",
};

class Scanner {
  at = 0;
  constructor(readonly text: string) {}

  peek(offset = 0): string {
    return this.text[this.at + offset] ?? "";
  }

  get done(): boolean {
    return this.at >= this.text.length;
  }

  /** The body of $'...' after its opening quote, with its C-style escapes decoded. */
  cQuoted(): string {
    let out = "";
    while (!this.done && this.peek() !== "'") {
      const c = this.text[this.at++]!;
      if (c !== "\\" || this.done) {
        out += c;
        continue;
      }
      const e = this.text[this.at++]!;
      const digits = (pattern: RegExp, max: number) => {
        let run = "";
        while (run.length < max && pattern.test(this.peek())) run += this.text[this.at++];
        return run;
      };
      if (C_ESCAPES[e] !== undefined) out += C_ESCAPES[e];
      else if (/[0-7]/.test(e)) out += String.fromCharCode(parseInt(e + digits(/[0-7]/, 2), 8) & 0xff);
      else if (e === "x" || e === "u" || e === "U") {
        const hex = digits(/[0-9A-Fa-f]/, e === "x" ? 2 : e === "u" ? 4 : 8);
        const code = hex === "" ? Number.NaN : parseInt(hex, 16);
        out += Number.isNaN(code) || code > 0x10ffff ? `\\${e}${hex}` : String.fromCodePoint(code);
      } else if (e === "c" && !this.done) out += String.fromCharCode(this.text.charCodeAt(this.at++) & 0x1f);
      else out += `\\${e}`;
    }
    this.at++; // the closing quote
    return out;
  }

  /** After a $: a reference $NAME or ${NAME} kept as the text $NAME, else the $ itself. */
  dollar(): string {
    if (this.peek() === "{") {
      const close = this.text.indexOf("}", this.at);
      if (close === -1) return "$";
      const name = this.text.slice(this.at + 1, close);
      this.at = close + 1;
      return `$${name}`;
    }
    if (!NAME_START.test(this.peek())) return "$";
    let name = "";
    while (NAME_PART.test(this.peek())) name += this.text[this.at++];
    return `$${name}`;
  }

  doubleQuoted(): string {
    let out = "";
    while (!this.done && this.peek() !== '"') {
      const c = this.text[this.at++]!;
      if (c === "\\" && /["\\$]/.test(this.peek())) out += this.text[this.at++];
      else if (c === "$") out += this.dollar();
      else out += c;
    }
    this.at++; // the closing quote
    return out;
  }

  /** One word from here; the scanner stops before the blank or operator that ends it. */
  word(): string {
    let out = "";
    while (!this.done) {
      const c = this.peek();
      if (BLANK.test(c) || CONTROL.test(c)) break;
      this.at++;
      if (c === "\\") {
        if (!this.done) out += this.text[this.at++];
      } else if (c === "'") {
        const close = this.text.indexOf("'", this.at);
        const end = close === -1 ? this.text.length : close;
        out += this.text.slice(this.at, end);
        this.at = end + 1;
      } else if (c === '"') {
        out += this.doubleQuoted();
      } else if (c === "$" && this.peek() === "'") {
        this.at++;
        out += this.cQuoted();
      } else if (c === "$") {
        out += this.dollar();
      } else {
        out += c;
      }
    }
    return out;
  }
}

/**
 * The words of the command, its first word (the program) included. A # at the start of a
 * word begins a comment that runs to the end; the first control operator (pipe, `;`, `&`,
 * `&&`, a redirection) ends the command.
 */
export function commandWords(text: string): string[] {
  const scanner = new Scanner(joinCommandLines(text));
  const words: string[] = [];
  while (!scanner.done) {
    const c = scanner.peek();
    if (BLANK.test(c)) {
      scanner.at++;
      continue;
    }
    if (c === "#" || CONTROL.test(c)) break;
    const start = scanner.at;
    const word = scanner.word();
    // The digits of a redirection such as 2>/dev/null belong to it, not to the command.
    if (/[<>]/.test(scanner.peek()) && /^\d+$/.test(scanner.text.slice(start, scanner.at))) break;
    words.push(word);
  }
  return words;
}
