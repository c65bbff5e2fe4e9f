import type { ReactNode } from "react";
import { ContextMenu as ContextPrimitive } from "radix-ui";
import { renderMenuEntries, type MenuEntry } from "./menuEntries";

export interface ContextMenuProps {
  children: ReactNode;
  entries: readonly MenuEntry[];
  restoreFocus?: boolean;
}

export function ContextMenu({ children, entries, restoreFocus = true }: ContextMenuProps) {
  return (
    <ContextPrimitive.Root>
      <ContextPrimitive.Trigger asChild>{children}</ContextPrimitive.Trigger>
      <ContextPrimitive.Portal>
        <ContextPrimitive.Content
          className="vl-menu"
          onCloseAutoFocus={restoreFocus ? undefined : (event) => event.preventDefault()}
        >
          {renderMenuEntries(ContextPrimitive, entries)}
        </ContextPrimitive.Content>
      </ContextPrimitive.Portal>
    </ContextPrimitive.Root>
  );
}
