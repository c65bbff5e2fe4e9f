import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { ChevronDown, ChevronUp, X } from "lucide-react";
import { IconButton } from "../../shared/ui/IconButton";
import { bodyPacer } from "./decodeInSlices";

// A very large text shown as plain rows, drawing only the rows in view. Long lines are broken
// into rows of ROW_CHARS characters, so each row has the same height.
const ROW_CHARS = 2000;
const ROW_PX = 18;
const OVERSCAN = 20;
/** Rows are found this many characters at a time, with a frame for the page between when due. */
const SCAN_SLICE = 1_000_000;

/** Where each row starts: the part it is in and the offset there. */
export interface Rows {
  part: Uint32Array;
  start: Uint32Array;
}

/**
 * The rows of a text given in parts, found in slices. A part ends a row (the decoder ends its
 * parts at line ends where it can); the empty row after a final line end belongs to the last part only.
 */
export async function findRows(parts: readonly string[], cancelled: () => boolean): Promise<Rows | null> {
  let part = new Uint32Array(1024);
  let start = new Uint32Array(1024);
  let count = 0;
  const push = (index: number, at: number) => {
    if (count === start.length) {
      const [grownPart, grownStart] = [new Uint32Array(count * 2), new Uint32Array(count * 2)];
      grownPart.set(part);
      grownStart.set(start);
      [part, start] = [grownPart, grownStart];
    }
    part[count] = index;
    start[count++] = at;
  };
  const pause = bodyPacer();
  let scanned = 0;
  for (let index = 0; index < parts.length || index === 0; index++) {
    const text = parts[index] ?? "";
    const lastPart = index >= parts.length - 1;
    let lineStart = 0;
    while (lineStart < text.length || (lineStart === text.length && (lastPart || lineStart === 0))) {
      const newline = text.indexOf("\n", lineStart);
      const lineEnd = newline < 0 ? text.length : newline;
      for (let at = lineStart; at < lineEnd || at === lineStart; at += ROW_CHARS) push(index, at);
      if (newline < 0) break;
      lineStart = newline + 1;
      if (lineStart - scanned >= SCAN_SLICE) {
        scanned = lineStart;
        const paused = pause();
        if (paused) {
          await paused;
          if (cancelled()) return null;
        }
      }
    }
    scanned = 0;
    const paused = pause();
    if (paused) {
      await paused;
      if (cancelled()) return null;
    }
  }
  return { part: part.subarray(0, count), start: start.subarray(0, count) };
}

function rowText(parts: readonly string[], rows: Rows, index: number): string {
  const text = parts[rows.part[index]!] ?? "";
  const start = rows.start[index]!;
  const next = index + 1 < rows.start.length && rows.part[index + 1] === rows.part[index] ? rows.start[index + 1]! : text.length;
  const end = Math.min(next, start + ROW_CHARS);
  return text.slice(start, text[end - 1] === "\n" ? end - 1 : end);
}

/** Where the matches of a search start: the part each is in and the offset there. */
export interface Matches {
  part: Uint32Array;
  at: Uint32Array;
}

const escapeForPattern = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** Every place the query stands in the text given in parts, in any case, found part by part. */
export async function findMatches(parts: readonly string[], query: string, cancelled: () => boolean): Promise<Matches | null> {
  let part = new Uint32Array(256);
  let at = new Uint32Array(256);
  let count = 0;
  if (query !== "") {
    // Case is ignored code unit by code unit, so a match is as long as the query.
    const pattern = new RegExp(escapeForPattern(query), "gi");
    const pause = bodyPacer();
    for (let index = 0; index < parts.length; index++) {
      pattern.lastIndex = 0;
      for (let found = pattern.exec(parts[index]!); found; found = pattern.exec(parts[index]!)) {
        if (count === at.length) {
          const [grownPart, grownAt] = [new Uint32Array(count * 2), new Uint32Array(count * 2)];
          grownPart.set(part);
          grownAt.set(at);
          [part, at] = [grownPart, grownAt];
        }
        part[count] = index;
        at[count++] = found.index;
      }
      const paused = pause();
      if (paused) {
        await paused;
        if (cancelled()) return null;
      }
    }
  }
  return { part: part.subarray(0, count), at: at.subarray(0, count) };
}

/** The row that holds the place `at` of part `part`. */
export function rowOf(rows: Rows, part: number, at: number): number {
  let low = 0;
  let high = rows.start.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    const before = rows.part[middle]! < part || (rows.part[middle] === part && rows.start[middle]! <= at);
    if (before) low = middle;
    else high = middle - 1;
  }
  return low;
}

export interface LargeTextViewProps {
  parts: readonly string[];
  testId?: string;
  /** Whether the find bar is shown; `onFind` opens (Ctrl+F, ⌘F) and closes it (Escape). */
  finding?: boolean;
  onFind?: (open: boolean) => void;
}

export function LargeTextView({ parts, testId, finding = false, onFind }: LargeTextViewProps) {
  const [found, setFound] = useState<{ of: readonly string[]; rows: Rows } | null>(null);
  const rows = found?.of === parts ? found.rows : null;
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(600);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let stopped = false;
    void findRows(parts, () => stopped).then((rows) => !stopped && rows && setFound({ of: parts, rows }));
    return () => {
      stopped = true;
    };
  }, [parts]);

  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setHeight(el.clientHeight || 600));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const [query, setQuery] = useState("");
  const [searched, setSearched] = useState<{ of: readonly string[]; query: string; matches: Matches } | null>(null);
  const matches = finding && searched?.of === parts && searched.query === query ? searched.matches : null;
  const [current, setCurrent] = useState(0);
  const mark = useRef<HTMLElement>(null);

  useEffect(() => {
    if (!finding) return;
    let stopped = false;
    void findMatches(parts, query, () => stopped).then((matches) => {
      if (stopped || !matches) return;
      setSearched({ of: parts, query, matches });
      setCurrent(0);
    });
    return () => {
      stopped = true;
    };
  }, [finding, parts, query]);

  const count = matches?.at.length ?? 0;
  const match = matches && rows && count > 0 ? { row: rowOf(rows, matches.part[current]!, matches.at[current]!), part: matches.part[current]!, at: matches.at[current]! } : null;

  // A match moved to is brought into view: its row in the middle, then the mark itself sideways.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || !match) return;
    const top = match.row * ROW_PX;
    if (top < el.scrollTop || top + ROW_PX > el.scrollTop + el.clientHeight) {
      el.scrollTop = Math.max(0, top - Math.floor(el.clientHeight / 2));
      setScrollTop(el.scrollTop || top);
    }
  }, [match?.row, match?.at]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    mark.current?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [match?.row, match?.at, scrollTop]);

  const move = (by: number) => count > 0 && setCurrent((at) => (at + by + count) % count);

  const total = rows?.start.length ?? 0;
  const first = Math.max(0, Math.floor(scrollTop / ROW_PX) - OVERSCAN);
  const last = Math.min(total, Math.ceil((scrollTop + height) / ROW_PX) + OVERSCAN);
  const shown = [];
  if (rows) {
    for (let i = first; i < last; i++) {
      const text = rowText(parts, rows, i);
      let content: ReactNode = text;
      if (match && match.row === i) {
        const from = match.at - rows.start[i]!;
        const to = Math.min(text.length, from + query.length);
        content = (
          <>
            {text.slice(0, from)}
            <mark ref={mark} className="vl-large-text-match" data-testid="response-find-match">
              {text.slice(from, to)}
            </mark>
            {text.slice(to)}
          </>
        );
      }
      shown.push(
        <div key={i} className="vl-large-text-row">
          {content}
        </div>,
      );
    }
  }

  const keys = (event: KeyboardEvent) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "f" && onFind) {
      event.preventDefault();
      onFind(true);
    }
  };
  const findKeys = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      move(event.shiftKey ? -1 : 1);
    } else if (event.key === "Escape") {
      event.preventDefault();
      onFind?.(false);
      box.current?.focus();
    }
  };

  return (
    <div className="vl-large-text-view" onKeyDown={keys}>
      {finding && (
        <div className="vl-large-text-find" role="search">
          <input
            className="vl-large-text-find-input"
            aria-label="Find"
            placeholder="Find"
            autoFocus
            spellCheck={false}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={findKeys}
            data-testid="response-find-input"
          />
          <span className="vl-large-text-find-count" data-testid="response-find-count">
            {query === "" ? "" : matches === null ? "…" : count === 0 ? "No matches" : `${current + 1} of ${count}`}
          </span>
          <IconButton icon={<ChevronUp size={14} />} label="Previous match" data-testid="response-find-previous" disabled={count === 0} onClick={() => move(-1)} />
          <IconButton icon={<ChevronDown size={14} />} label="Next match" data-testid="response-find-next" disabled={count === 0} onClick={() => move(1)} />
          <IconButton icon={<X size={14} />} label="Close" data-testid="response-find-close" onClick={() => onFind?.(false)} />
        </div>
      )}
      <div
        ref={box}
        className="vl-large-text"
        data-testid={testId}
        data-rows={total}
        tabIndex={0}
        onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
      >
        <div style={{ height: total * ROW_PX, position: "relative" }}>
          <div style={{ position: "absolute", top: first * ROW_PX, left: 0, right: 0 }}>{shown}</div>
        </div>
      </div>
    </div>
  );
}
