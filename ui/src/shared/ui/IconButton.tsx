import { forwardRef } from "react";
import { BareIconButton, type BareIconButtonProps } from "./BareIconButton";
import { Tooltip } from "./Tooltip";

export interface IconButtonProps extends BareIconButtonProps {
  tooltip?: boolean;
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton({ tooltip = true, ...rest }, ref) {
  const button = <BareIconButton ref={ref} {...rest} />;
  return tooltip ? <Tooltip content={rest.label}>{button}</Tooltip> : button;
});
