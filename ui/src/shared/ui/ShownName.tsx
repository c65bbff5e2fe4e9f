// Names come from other members of a workspace and from imported files, so they may hold
// characters that change how the text reads: a right-to-left override turns "\u202Egnp.exe" into
// what reads as "exe.png", and control characters hide. Names are stored as written and shown
// through these: each such character as a visible mark, the name's direction kept to itself.

/** Controls (C0, DEL, C1), the direction marks, embeddings, overrides and isolates, and the line and paragraph separators. */
// eslint-disable-next-line no-control-regex -- control characters are what it finds
const HIDDEN = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]/g;

/** The mark shown for a hidden character: a control picture for C0 and DEL, else its code point. */
function mark(c: string): string {
  const code = c.charCodeAt(0);
  if (code < 0x20) return String.fromCharCode(0x2400 + code);
  if (code === 0x7f) return "\u2421";
  return `<U+${code.toString(16).toUpperCase().padStart(4, "0")}>`;
}

/** The name with every hidden character shown as a mark: for texts made of several parts (titles, labels, messages). */
export function visibleName(name: string): string {
  return name.replace(HIDDEN, mark);
}

/** A name in the page: its hidden characters shown as marks, its direction isolated from the text around it. */
export function ShownName({ name, className, "data-testid": testId }: { name: string; className?: string; "data-testid"?: string }) {
  return (
    <bdi className={className} data-testid={testId}>
      {visibleName(name)}
    </bdi>
  );
}
