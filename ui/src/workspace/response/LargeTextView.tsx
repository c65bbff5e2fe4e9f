import { useEffect, useRef, useState } from "react";
import { framePacer } from "./decodeInSlices";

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
  const pause = framePacer();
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

export function LargeTextView({ parts, testId }: { parts: readonly string[]; testId?: string }) {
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

  const total = rows?.start.length ?? 0;
  const first = Math.max(0, Math.floor(scrollTop / ROW_PX) - OVERSCAN);
  const last = Math.min(total, Math.ceil((scrollTop + height) / ROW_PX) + OVERSCAN);
  const shown = [];
  if (rows) for (let i = first; i < last; i++) shown.push(<div key={i} className="vl-large-text-row">{rowText(parts, rows, i)}</div>);

  return (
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
  );
}
