import { forwardRef, type ReactNode } from "react";
import { Button, type ButtonProps, type ButtonSize } from "./Button";
import { cx } from "./classNames";
import { Tooltip } from "./Tooltip";

export interface IconButtonProps extends Omit<ButtonProps, "variant" | "leftIcon" | "children"> {
  label: string;
  icon: ReactNode;
  size?: ButtonSize;
  tooltip?: boolean;
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, icon, size = "sm", tooltip = true, className, ...rest },
  ref,
) {
  const button = (
    <Button ref={ref} variant="ghost" size={size} aria-label={label} className={cx("vl-icon-button", className)} {...rest}>
      {icon}
    </Button>
  );
  return tooltip ? <Tooltip content={label}>{button}</Tooltip> : button;
});
