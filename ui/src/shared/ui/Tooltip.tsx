import { createContext, useContext, type ReactNode } from "react";
import { Tooltip as TooltipPrimitive } from "radix-ui";

/**
 * What else an Escape that closes a tooltip closes. A tooltip is the top layer while it shows, so
 * it takes the key from the dialog beneath; the dialog passes its own close here, and one Escape
 * closes both.
 */
export const TooltipEscapeContext = createContext<(() => void) | null>(null);

const ProvidedContext = createContext(false);

/**
 * The tooltips' shared timing: moving from one to the next shows it without the delay. The
 * workbench holds one for all of its tooltips; a tooltip outside any has one of its own. A tooltip
 * holds only a label, so it closes as the pointer leaves its anchor: kept open for the pointer to
 * reach it, it would take the click meant for what it covers (the Refresh tooltip lies over the
 * top row's "More actions" button).
 */
export function TooltipProvider({ children }: { children: ReactNode }) {
  return (
    <ProvidedContext.Provider value={true}>
      <TooltipPrimitive.Provider delayDuration={400} disableHoverableContent>{children}</TooltipPrimitive.Provider>
    </ProvidedContext.Provider>
  );
}

export interface TooltipProps {
  content: ReactNode;
  side?: "top" | "right" | "bottom" | "left";
  children: ReactNode;
}

/** Wraps one focusable child, which becomes the tooltip's anchor. */
export function Tooltip({ content, side = "bottom", children }: TooltipProps) {
  const escapeBeneath = useContext(TooltipEscapeContext);
  const provided = useContext(ProvidedContext);
  const tooltip = (
    <TooltipPrimitive.Root>
      <TooltipPrimitive.Trigger asChild>{children}</TooltipPrimitive.Trigger>
      <TooltipPrimitive.Portal>
        <TooltipPrimitive.Content className="vl-tooltip" side={side} sideOffset={4} onEscapeKeyDown={() => escapeBeneath?.()}>
          {content}
        </TooltipPrimitive.Content>
      </TooltipPrimitive.Portal>
    </TooltipPrimitive.Root>
  );
  return provided ? tooltip : <TooltipProvider>{tooltip}</TooltipProvider>;
}
