import { useEffect, useRef, useState, type ReactNode, type WheelEvent } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { Tabs as TabsPrimitive } from "radix-ui";
import { cx } from "./classNames";

export interface TabItem<V extends string = string> {
  value: V;
  label: ReactNode;
  count?: number;
  suffix?: ReactNode;
  testId?: string;
}

export interface TabsProps<V extends string = string> {
  value: V;
  onChange: (value: V) => void;
  items: readonly TabItem<V>[];
  ariaLabel?: string;
  className?: string;
}

/** How far a strip fades out at an edge where it cuts tabs (as in the style sheet). */
const FADE_PX = 44;

interface Cut {
  start: boolean;
  end: boolean;
}

/** Scrolls the strip, and only it, so that the tab is clear of the faded edges. */
function keepInView(strip: HTMLElement, tab: HTMLElement): void {
  const box = strip.getBoundingClientRect();
  const { left, right } = tab.getBoundingClientRect();
  if (left < box.left + FADE_PX) strip.scrollLeft -= box.left + FADE_PX - left;
  else if (right > box.right - FADE_PX) strip.scrollLeft += right - (box.right - FADE_PX);
}

/** The edges past which the strip has more tabs. */
function cutEdges(strip: HTMLElement): Cut {
  return { start: strip.scrollLeft > 0.5, end: strip.scrollLeft + strip.clientWidth < strip.scrollWidth - 0.5 };
}

/** What the strip draws, as a text where every label is one (else the items themselves). */
function stripContent(items: readonly TabItem[]): string | readonly TabItem[] {
  let text = "";
  for (const { value, label, count, suffix } of items) {
    if (typeof label !== "string" || suffix !== undefined) return items;
    text += `${value}\u0000${label}\u0000${count ?? ""}\u0000`;
  }
  return text;
}

/**
 * A tab strip; the caller shows the chosen panel. A strip narrower than its tabs scrolls (by the
 * wheel, or the arrow shown at an edge where tabs are cut, which also fades out), and keeps the
 * chosen tab in view when it changes or the strip narrows.
 */
export function Tabs<V extends string = string>({ value, onChange, items, ariaLabel, className }: TabsProps<V>) {
  const strip = useRef<HTMLDivElement>(null);
  const [cut, setCut] = useState<Cut>({ start: false, end: false });
  const mark = (el: HTMLElement) => {
    const next = cutEdges(el);
    setCut((now) => (now.start === next.start && now.end === next.end ? now : next));
  };
  // After a change of tabs or width: the chosen tab in view, and the cut edges marked.
  const settle = (el: HTMLElement) => {
    const active = el.querySelector<HTMLElement>('[role="tab"][data-state="active"]');
    if (active) keepInView(el, active);
    mark(el);
  };
  // Reading the strip's layout in an effect makes the page lay it out at once. A new strip is
  // settled by the resize observer's first call instead, in the frame, once the page is laid out;
  // afterwards the strip is settled when its tabs or the chosen one change, not when it is drawn
  // again with the same tabs, and when it or one of its tabs changes size: the tabs widen
  // without the strip when a font loads late or the theme changes.
  const resizes = useRef<ResizeObserver>(undefined);
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    if (typeof ResizeObserver === "undefined") return settle(el);
    const observer = new ResizeObserver(() => settle(el));
    observer.observe(el);
    resizes.current = observer;
    return () => observer.disconnect();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  const observed = useRef(false);
  const drawn = stripContent(items);
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    if (observed.current) settle(el);
    observed.current = true;
    for (const tab of el.children) resizes.current?.observe(tab);
  }, [value, drawn]); // eslint-disable-line react-hooks/exhaustive-deps
  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    event.currentTarget.scrollLeft += event.deltaY || event.deltaX;
  };
  const scrollBy = (direction: 1 | -1) => {
    const el = strip.current;
    if (el) el.scrollBy({ left: direction * Math.max(FADE_PX, el.clientWidth - 2 * FADE_PX), behavior: "smooth" });
  };
  const cutAt = cut.start && cut.end ? "both" : cut.start ? "start" : cut.end ? "end" : undefined;
  return (
    <TabsPrimitive.Root value={value} onValueChange={(v) => onChange(v as V)} activationMode="manual">
      <div className="vl-tabs-frame">
        <TabsPrimitive.List
          ref={strip}
          className={cx("vl-tabs", className)}
          aria-label={ariaLabel}
          data-cut={cutAt}
          onScroll={(event) => mark(event.currentTarget)}
          onWheel={onWheel}
        >
          {items.map((item) => (
            <TabsPrimitive.Trigger key={item.value} value={item.value} className="vl-tab" data-testid={item.testId}>
              {item.label}
              {item.count !== undefined && item.count > 0 && <span className="vl-tab-count"> ({item.count})</span>}
              {item.suffix}
            </TabsPrimitive.Trigger>
          ))}
        </TabsPrimitive.List>
        {cut.start && (
          <button type="button" className="vl-tabs-more vl-tabs-more-start" aria-label="Earlier tabs" tabIndex={-1} onClick={() => scrollBy(-1)}>
            <ChevronLeft size={14} />
          </button>
        )}
        {cut.end && (
          <button type="button" className="vl-tabs-more vl-tabs-more-end" aria-label="Later tabs" tabIndex={-1} onClick={() => scrollBy(1)}>
            <ChevronRight size={14} />
          </button>
        )}
      </div>
    </TabsPrimitive.Root>
  );
}
