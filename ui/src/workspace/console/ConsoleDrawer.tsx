import { useLayoutEffect, useRef, useState } from "react";
import { Trash2, X } from "lucide-react";
import { IconButton } from "../../shared/ui/IconButton";
import { MethodBadge } from "../../shared/ui/MethodBadge";
import { cx } from "../../shared/ui/classNames";
import { consoleActions, consoleTime, useConsoleStore, type ConsoleEntry } from "./consoleStore";

/** How near the end the list must be for new lines to keep it at the end. */
const STICK_PX = 80;

function HeaderLines({ title, headers }: { title: string; headers: readonly { name: string; value: string }[] }) {
  return (
    <div className="vl-console-section">
      <div className="vl-console-section-title">{title}</div>
      {headers.map((h, i) => (
        <div key={i} className="vl-console-header">
          <span className="vl-console-header-name">{h.name}</span>: {h.value}
        </div>
      ))}
    </div>
  );
}

function BodyBlock({ title, body }: { title: string; body: string }) {
  return (
    <div className="vl-console-section">
      <div className="vl-console-section-title">{title}</div>
      <pre className="vl-console-body">{body}</pre>
    </div>
  );
}

function RequestLine({ entry }: { entry: Extract<ConsoleEntry, { kind: "request" }> }) {
  const [open, setOpen] = useState(false);
  const bad = entry.error !== undefined || (entry.status ?? 0) >= 400;
  return (
    <div className="vl-console-entry vl-console-request" data-testid={`console-request-${entry.id}`}>
      <button type="button" className="vl-console-line" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <MethodBadge method={entry.method} />
        <span className="vl-console-url">{entry.url}</span>
        {entry.source && <span className="vl-console-source">{entry.source}</span>}
        <span className={cx("vl-console-status", bad ? "vl-console-bad" : "vl-console-good")}>{entry.error ?? entry.status}</span>
        {entry.durationMs !== undefined && <span className="vl-console-duration">{Math.round(entry.durationMs)} ms</span>}
        <span className="vl-console-time">{consoleTime(entry.ts)}</span>
      </button>
      {open && (
        <div className="vl-console-details">
          <HeaderLines title="Request Headers" headers={entry.requestHeaders} />
          {entry.requestBody !== undefined && <BodyBlock title="Request Body" body={entry.requestBody} />}
          {entry.responseHeaders && <HeaderLines title="Response Headers" headers={entry.responseHeaders} />}
          {entry.responseBody !== undefined && <BodyBlock title="Response Body" body={entry.responseBody} />}
        </div>
      )}
    </div>
  );
}

function LogLine({ entry }: { entry: Exclude<ConsoleEntry, { kind: "request" }> }) {
  const level = entry.kind === "error" ? "error" : entry.level;
  return (
    <div className={cx("vl-console-entry vl-console-log", `vl-console-level-${level}`)} data-testid={`console-${entry.kind}-${entry.id}`}>
      <span className="vl-console-text">{entry.text}</span>
      <span className="vl-console-source">{entry.source}</span>
      <span className="vl-console-time">{consoleTime(entry.ts)}</span>
    </div>
  );
}

/** The console under the workbench: requests sent and what scripts logged. */
export function ConsoleDrawer() {
  const items = useConsoleStore((s) => s.items);
  const list = useRef<HTMLDivElement>(null);
  const atEnd = useRef(true);

  useLayoutEffect(() => {
    const el = list.current;
    if (el && atEnd.current) el.scrollTop = el.scrollHeight;
  }, [items]);

  return (
    <section className="vl-console-drawer" aria-label="Console" data-testid="console-drawer">
      <header className="vl-console-toolbar">
        <span className="vl-console-title">Console</span>
        <IconButton icon={<Trash2 size={14} />} label="Clear console" size="sm" data-testid="console-clear" onClick={() => consoleActions.clear()} />
        <IconButton icon={<X size={14} />} label="Close console" size="sm" data-testid="console-close" onClick={() => consoleActions.toggle(false)} />
      </header>
      <div
        ref={list}
        className="vl-console-list"
        onScroll={(event) => {
          const el = event.currentTarget;
          atEnd.current = el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_PX;
        }}
      >
        {items.length === 0 ? (
          <p className="vl-console-empty" data-testid="console-empty">
            Requests you send and script output (console.log) show up here.
          </p>
        ) : (
          items.map((entry) => (entry.kind === "request" ? <RequestLine key={entry.id} entry={entry} /> : <LogLine key={entry.id} entry={entry} />))
        )}
      </div>
    </section>
  );
}
