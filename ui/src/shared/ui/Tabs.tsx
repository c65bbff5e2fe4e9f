import { useEffect, useRef, type ReactNode, type WheelEvent } from "react";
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
const FADE_PX = 24;

/** Scrolls the strip, and only it, so that the tab is clear of the faded edges. */
function keepInView(strip: HTMLElement, tab: HTMLElement): void {
  const box = strip.getBoundingClientRect();
  const { left, right } = tab.getBoundingClientRect();
  if (left < box.left + FADE_PX) strip.scrollLeft -= box.left + FADE_PX - left;
  else if (right > box.right - FADE_PX) strip.scrollLeft += right - (box.right - FADE_PX);
}

/** Marks the edges past which a strip has more tabs (`data-cut` "start", "end" or "both"), where it fades out. */
function markCutEdges(strip: HTMLElement): void {
  const before = strip.scrollLeft > 0.5;
  const after = strip.scrollLeft + strip.clientWidth < strip.scrollWidth - 0.5;
  const cut = before && after ? "both" : before ? "start" : after ? "end" : null;
  if (cut === null) strip.removeAttribute("data-cut");
  else strip.setAttribute("data-cut", cut);
}

/** After a change of tabs or width: the chosen tab in view, and the cut edges marked. */
function settle(strip: HTMLElement): void {
  const active = strip.querySelector<HTMLElement>('[role="tab"][data-state="active"]');
  if (active) keepInView(strip, active);
  markCutEdges(strip);
}

/**
 * A tab strip; the caller shows the chosen panel. A strip narrower than its tabs scrolls (by the
 * wheel too), fades out at the edge where tabs are cut, and keeps the chosen tab in view.
 */
export function Tabs<V extends string = string>({ value, onChange, items, ariaLabel, className }: TabsProps<V>) {
  const strip = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (strip.current) settle(strip.current);
  }, [value, items]);
  useEffect(() => {
    const el = strip.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const resizes = new ResizeObserver(() => settle(el));
    resizes.observe(el);
    return () => resizes.disconnect();
  }, []);
  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    event.currentTarget.scrollLeft += event.deltaY || event.deltaX;
  };
  return (
    <TabsPrimitive.Root value={value} onValueChange={(v) => onChange(v as V)} activationMode="manual">
      <TabsPrimitive.List
        ref={strip}
        className={cx("vl-tabs", className)}
        aria-label={ariaLabel}
        onScroll={(event) => markCutEdges(event.currentTarget)}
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
    </TabsPrimitive.Root>
  );
}
