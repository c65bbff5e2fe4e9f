import { cx } from "./classNames";
import { METHODS, methodColorClass } from "./methods";
import { Select } from "./Select";

export interface MethodSelectProps {
  value: string;
  onChange: (method: (typeof METHODS)[number]) => void;
  testId?: string;
  className?: string;
  disabled?: boolean;
}

const OPTIONS = METHODS.map((method) => ({
  value: method,
  label: method,
  className: cx("vl-method-option", methodColorClass(method)),
  testId: `method-option-${method}`,
}));

export function MethodSelect({ value, onChange, testId, className, disabled }: MethodSelectProps) {
  return (
    <Select
      value={value as (typeof METHODS)[number]}
      onChange={onChange}
      options={OPTIONS}
      ariaLabel="HTTP method"
      testId={testId}
      triggerClassName={className}
      width={110}
      disabled={disabled}
    />
  );
}
