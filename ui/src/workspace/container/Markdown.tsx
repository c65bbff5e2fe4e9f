// A description rendered as Markdown. Raw HTML in the text is shown as text, never rendered.
// Links open in the system browser when their scheme is http or https; any other link is inert.
import type { ReactNode } from "react";
import ReactMarkdown, { type Components } from "react-markdown";

/** Whether a link may be opened: its scheme is http or https, in any case. */
export function isBrowserLink(href: string | undefined): boolean {
  return typeof href === "string" && /^https?:\/\//i.test(href.trim());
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
  return (
    <div className="vl-markdown" data-testid={testId}>
      <ReactMarkdown components={components}>{text}</ReactMarkdown>
    </div>
  );
}
