import { forwardRef, type ReactNode } from "react";
import { Button, type ButtonProps, type ButtonSize } from "./Button";
import { cx } from "./classNames";

export interface BareIconButtonProps extends Omit<ButtonProps, "variant" | "leftIcon" | "children"> {
  label: string;
  icon: ReactNode;
  size?: ButtonSize;
}

/** An icon button without a tooltip; the first screen's fields use it without reading the tooltip's code. */
export const BareIconButton = forwardRef<HTMLButtonElement, BareIconButtonProps>(function BareIconButton(
  { label, icon, size = "sm", className, ...rest },
  ref,
) {
  return (
    <Button ref={ref} variant="ghost" size={size} aria-label={label} className={cx("vl-icon-button", className)} {...rest}>
      {icon}
    </Button>
  );
});
