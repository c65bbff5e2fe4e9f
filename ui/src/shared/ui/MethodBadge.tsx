import { cx } from "./classNames";
import { methodColorClass, methodLabel } from "./methods";

export interface MethodBadgeProps {
  method: string;
  fixedWidth?: boolean;
  short?: boolean;
}

export function MethodBadge({ method, fixedWidth = true, short = true }: MethodBadgeProps) {
  return (
    <span
      className={cx("vl-method-badge", methodColorClass(method), fixedWidth && "vl-method-badge-fixed")}
      data-method={method.toUpperCase()}
    >
      {methodLabel(method, short)}
    </span>
  );
}
