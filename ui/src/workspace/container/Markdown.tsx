// A description rendered as Markdown. Raw HTML in the text is shown as text, never rendered.
// Links open in the system browser when their scheme is http or https; any other link is inert.
import type { ReactNode } from "react";
import ReactMarkdown, { type Components } from "react-markdown";

/** Whether a link may be opened: its scheme is http or https, in any case. */
export function isBrowserLink(href: string | undefined): boolean {
  return typeof href === "string" && /^https?:\/\//i.test(href.trim());
}

/** Nesting a description may have to be rendered as Markdown (quotes and lists on a line, emphasis and links in a paragraph). */
export const MAX_MARKDOWN_NESTING = 32;

const CONTAINER_PREFIX = /^(?:[ \t]*(?:>|[-*+](?=[ \t]|$)|\d{1,9}[.)](?=[ \t]|$)))*/;
const CONTAINER_MARKER = />|[-*+]|\d{1,9}[.)]/g;
const isBlank = (c: string | undefined) => c === undefined || /\s/.test(c);
const isPunctuation = (c: string | undefined) => c !== undefined && /[\p{P}\p{S}]/u.test(c);
/** Whether a delimiter run between `before` and `after` can open, and whether it can close. */
function flanking(before: string | undefined, after: string | undefined): { opens: boolean; closes: boolean } {
  const left = !isBlank(after) && (!isPunctuation(after) || isBlank(before) || isPunctuation(before));
  const right = !isBlank(before) && (!isPunctuation(before) || isBlank(after) || isPunctuation(after));
  return { opens: left, closes: right };
}

/**
 * Whether the text nests deeper than `MAX_MARKDOWN_NESTING`, judged in one pass without a parse:
 * the renderer takes time that grows with the square of the nesting (ten thousand `>` take
 * seconds), so such a text is shown as it is written. Emphasis counts each delimiter of a run
 * that can only open, and is closed by one that can only close; fenced code and code spans count nothing.
 */
export function nestsTooDeep(text: string): boolean {
  let fence: string | null = null;
  let inline = 0;
  for (const line of text.split(/\r\n?|\n/)) {
    if (fence !== null) {
      if (line.trimStart().startsWith(fence)) fence = null;
      continue;
    }
    const opening = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (opening) {
      fence = opening[1]!;
      inline = 0;
      continue;
    }
    if (line.trim() === "") {
      inline = 0;
      continue;
    }
    const prefix = CONTAINER_PREFIX.exec(line)![0];
    if ((prefix.match(CONTAINER_MARKER)?.length ?? 0) > MAX_MARKDOWN_NESTING) return true;
    const rest = line.slice(prefix.length).replace(/(`+)[^`]*?\1/g, "");
    for (let at = 0; at < rest.length; at++) {
      const c = rest[at]!;
      if (c === "[") inline++;
      else if (c === "]") inline = Math.max(0, inline - 1);
      else if (c === "*" || c === "_" || c === "~") {
        let end = at;
        while (rest[end + 1] === c) end++;
        const length = end - at + 1;
        const { opens, closes } = flanking(rest[at - 1], rest[end + 1]);
        if (opens && !closes) inline += length;
        else if (closes && !opens) inline = Math.max(0, inline - length);
        at = end;
      } else continue;
      if (inline > MAX_MARKDOWN_NESTING) return true;
    }
  }
  return false;
}

export interface MarkdownProps {
  text: string;
  /** Opens an http or https address in the system browser. */
  openLink: (href: string) => void;
  testId?: string;
}

export function Markdown({ text, openLink, testId }: MarkdownProps) {
  const components: Components = {
    a: ({ href, children }: { href?: string; children?: ReactNode }) =>
      isBrowserLink(href) ? (
        <a
          href={href}
          className="vl-md-link"
          onClick={(event) => {
            event.preventDefault();
            openLink(href!.trim());
          }}
          onAuxClick={(event) => event.preventDefault()}
        >
          {children}
        </a>
      ) : (
        <span className="vl-md-link vl-md-link-inert">{children}</span>
      ),
  };
  if (nestsTooDeep(text)) {
    return (
      <div className="vl-markdown vl-markdown-plain" data-testid={testId}>
        {text}
      </div>
    );
  }
  return (
    <div className="vl-markdown" data-testid={testId}>
      <ReactMarkdown components={components}>{text}</ReactMarkdown>
    </div>
  );
}
