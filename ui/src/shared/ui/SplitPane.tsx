import { useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { cx } from "./classNames";
import { readShares, sharesFor, writeShares, type PaneLimits, type PaneShares } from "./splitSizes";

export interface SplitPaneProps {
  id: string;
  /** horizontal: side by side; vertical: one above the other. */
  orientation?: "horizontal" | "vertical";
  defaultSizes?: PaneShares;
  minSizes?: readonly [number, number];
  maxFirst?: number;
  first: ReactNode;
  second: ReactNode;
  className?: string;
}

/** A keyboard step of the separator, px. */
const STEP_PX = 16;

/** Two panes with a separator between them that a drag or the arrow keys move; every finished move is stored. */
export function SplitPane({
  id,
  orientation = "horizontal",
  defaultSizes = [50, 50],
  minSizes = [120, 120],
  maxFirst,
  first,
  second,
  className,
}: SplitPaneProps) {
  const [shares, setShares] = useState<PaneShares>(() => readShares(id, defaultSizes));
  const container = useRef<HTMLDivElement>(null);
  const firstPane = useRef<HTMLDivElement>(null);
  const dragged = useRef<PaneShares | null>(null);
  const horizontal = orientation === "horizontal";
  const limits: PaneLimits = { minSizes, ...(maxFirst !== undefined ? { maxFirst } : {}) };

  const measure = () => {
    const box = container.current?.getBoundingClientRect();
    const pane = firstPane.current?.getBoundingClientRect();
    if (!box || !pane) return null;
    return horizontal ? { start: box.left, total: box.width, first: pane.width } : { start: box.top, total: box.height, first: pane.height };
  };
  const resizeTo = (firstPx: number, total: number) => {
    const next = sharesFor(firstPx, total, limits);
    setShares(next);
    return next;
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    dragged.current = shares;
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragged.current) return;
    const box = measure();
    if (box) dragged.current = resizeTo((horizontal ? event.clientX : event.clientY) - box.start, box.total);
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragged.current) return;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
    writeShares(id, dragged.current);
    dragged.current = null;
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const back = horizontal ? "ArrowLeft" : "ArrowUp";
    const forward = horizontal ? "ArrowRight" : "ArrowDown";
    if (event.key !== back && event.key !== forward) return;
    event.preventDefault();
    const box = measure();
    if (!box) return;
    writeShares(id, resizeTo(box.first + (event.key === forward ? STEP_PX : -STEP_PX), box.total));
  };

  const dimension = horizontal ? "Width" : "Height";
  const firstStyle = {
    flex: `0 0 ${shares[0]}%`,
    [`min${dimension}`]: minSizes[0],
    [`max${dimension}`]: `min(${maxFirst !== undefined ? `${maxFirst}px` : "100%"}, calc(100% - ${minSizes[1]}px))`,
  } as CSSProperties;
  const secondStyle = { [`min${dimension}`]: minSizes[1] } as CSSProperties;

  return (
    <div ref={container} className={cx("vl-split", `vl-split-${orientation}`, className)}>
      <div ref={firstPane} className="vl-split-pane" style={firstStyle} data-testid={`${id}-a`}>
        {first}
      </div>
      <div
        className="vl-split-separator"
        role="separator"
        aria-label="Resize"
        tabIndex={0}
        aria-orientation={horizontal ? "vertical" : "horizontal"}
        aria-valuenow={Math.round(shares[0])}
        aria-valuemin={0}
        aria-valuemax={100}
        data-testid={`${id}-separator`}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onKeyDown={onKeyDown}
      />
      <div className="vl-split-pane vl-split-pane-rest" style={secondStyle} data-testid={`${id}-b`}>
        {second}
      </div>
    </div>
  );
}
