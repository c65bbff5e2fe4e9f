import { Select as SelectPrimitive } from "radix-ui";
import { Check, ChevronDown } from "lucide-react";
import { cx } from "./classNames";

export interface SelectOption<V extends string = string> {
  value: V;
  label: string;
  className?: string;
  testId?: string;
}

export interface SelectProps<V extends string = string> {
  value: V;
  onChange: (value: V) => void;
  options: readonly SelectOption<V>[];
  ariaLabel?: string;
  testId?: string;
  triggerClassName?: string;
  width?: number | string;
  disabled?: boolean;
}

export function Select<V extends string = string>({
  value,
  onChange,
  options,
  ariaLabel,
  testId,
  triggerClassName,
  width,
  disabled,
}: SelectProps<V>) {
  const chosen = options.find((o) => o.value === value);
  return (
    <SelectPrimitive.Root value={value} onValueChange={(v) => onChange(v as V)} disabled={disabled}>
      <SelectPrimitive.Trigger
        className={cx("vl-select-trigger", chosen?.className, triggerClassName)}
        aria-label={ariaLabel}
        data-testid={testId}
        style={width !== undefined ? { width } : undefined}
      >
        <SelectPrimitive.Value>{chosen?.label}</SelectPrimitive.Value>
        <SelectPrimitive.Icon className="vl-select-chevron">
          <ChevronDown size={14} />
        </SelectPrimitive.Icon>
      </SelectPrimitive.Trigger>
      <SelectPrimitive.Portal>
        <SelectPrimitive.Content className="vl-menu vl-select-list" position="popper" sideOffset={4}>
          <SelectPrimitive.Viewport>
            {options.map((option) => (
              <SelectPrimitive.Item
                key={option.value}
                value={option.value}
                className={cx("vl-menu-item", option.className)}
                data-testid={option.testId}
              >
                <SelectPrimitive.ItemText>{option.label}</SelectPrimitive.ItemText>
                <SelectPrimitive.ItemIndicator className="vl-menu-check">
                  <Check size={14} />
                </SelectPrimitive.ItemIndicator>
              </SelectPrimitive.Item>
            ))}
          </SelectPrimitive.Viewport>
        </SelectPrimitive.Content>
      </SelectPrimitive.Portal>
    </SelectPrimitive.Root>
  );
}
