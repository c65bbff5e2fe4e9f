import { useEffect, useRef, useState } from "react";
import { framePacer } from "./decodeInSlices";

// A very large text shown as plain rows, drawing only the rows in view. Long lines are broken
// into rows of ROW_CHARS characters, so each row has the same height.
const ROW_CHARS = 2000;
const ROW_PX = 18;
const OVERSCAN = 20;
/** Rows are found this many characters at a time, with a frame for the page between when due. */
const SCAN_SLICE = 1_000_000;

/** Start offsets of the rows of `text`, found in slices. */
export async function rowStarts(text: string, cancelled: () => boolean): Promise<Uint32Array | null> {
  let starts = new Uint32Array(1024);
  let count = 0;
  const push = (at: number) => {
    if (count === starts.length) {
      const grown = new Uint32Array(starts.length * 2);
      grown.set(starts);
      starts = grown;
    }
    starts[count++] = at;
  };
  let lineStart = 0;
  let sliceEnd = SCAN_SLICE;
  const pause = framePacer();
  while (lineStart <= text.length) {
    const newline = text.indexOf("\n", lineStart);
    const lineEnd = newline < 0 ? text.length : newline;
    for (let at = lineStart; at < lineEnd || at === lineStart; at += ROW_CHARS) push(at);
    if (newline < 0) break;
    lineStart = newline + 1;
    if (lineStart >= sliceEnd) {
      sliceEnd = lineStart + SCAN_SLICE;
      const paused = pause();
      if (paused) {
        await paused;
        if (cancelled()) return null;
      }
    }
  }
  return starts.subarray(0, count);
}

function rowText(text: string, starts: Uint32Array, index: number): string {
  const start = starts[index]!;
  const next = index + 1 < starts.length ? starts[index + 1]! : text.length;
  const end = Math.min(next, start + ROW_CHARS);
  return text.slice(start, text[end - 1] === "\n" ? end - 1 : end);
}

export function LargeTextView({ text, testId }: { text: string; testId?: string }) {
  const [found, setFound] = useState<{ of: string; starts: Uint32Array } | null>(null);
  const starts = found?.of === text ? found.starts : null;
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(600);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let stopped = false;
    void rowStarts(text, () => stopped).then((rows) => !stopped && rows && setFound({ of: text, starts: rows }));
    return () => {
      stopped = true;
    };
  }, [text]);

  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setHeight(el.clientHeight || 600));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const total = starts?.length ?? 0;
  const first = Math.max(0, Math.floor(scrollTop / ROW_PX) - OVERSCAN);
  const last = Math.min(total, Math.ceil((scrollTop + height) / ROW_PX) + OVERSCAN);
  const rows = [];
  if (starts) for (let i = first; i < last; i++) rows.push(<div key={i} className="vl-large-text-row">{rowText(text, starts, i)}</div>);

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
        <div style={{ position: "absolute", top: first * ROW_PX, left: 0, right: 0 }}>{rows}</div>
      </div>
    </div>
  );
}
