import type { ReactNode } from "react";
import { DropdownMenu as DropdownPrimitive } from "radix-ui";
import { renderMenuEntries, type MenuEntry } from "./menuEntries";

export interface DropdownMenuProps {
  /** One focusable element, which opens the menu. */
  trigger: ReactNode;
  entries: readonly MenuEntry[];
  align?: "start" | "center" | "end";
  onOpenChange?: (open: boolean) => void;
  restoreFocus?: boolean;
}

export function DropdownMenu({ trigger, entries, align = "start", onOpenChange, restoreFocus = true }: DropdownMenuProps) {
  return (
    <DropdownPrimitive.Root onOpenChange={onOpenChange}>
      <DropdownPrimitive.Trigger asChild>{trigger}</DropdownPrimitive.Trigger>
      <DropdownPrimitive.Portal>
        <DropdownPrimitive.Content
          className="vl-menu"
          align={align}
          sideOffset={4}
          onCloseAutoFocus={restoreFocus ? undefined : (event) => event.preventDefault()}
        >
          {renderMenuEntries(DropdownPrimitive, entries)}
        </DropdownPrimitive.Content>
      </DropdownPrimitive.Portal>
    </DropdownPrimitive.Root>
  );
}
