import type { ReactNode } from "react";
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

/** A tab strip; the caller shows the chosen panel. */
export function Tabs<V extends string = string>({ value, onChange, items, ariaLabel, className }: TabsProps<V>) {
  return (
    <TabsPrimitive.Root value={value} onValueChange={(v) => onChange(v as V)} activationMode="manual">
      <TabsPrimitive.List className={cx("vl-tabs", className)} aria-label={ariaLabel}>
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
