import { Switch as SwitchPrimitive } from "radix-ui";

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  testId?: string;
  ariaLabel?: string;
  id?: string;
}

export function Switch({ checked, onChange, disabled, testId, ariaLabel, id }: SwitchProps) {
  return (
    <SwitchPrimitive.Root
      id={id}
      className="vl-switch"
      checked={checked}
      onCheckedChange={onChange}
      disabled={disabled}
      data-testid={testId}
      aria-label={ariaLabel}
    >
      <SwitchPrimitive.Thumb className="vl-switch-thumb" />
    </SwitchPrimitive.Root>
  );
}
