import { useRef, type ReactNode } from "react";
import { Dialog as DialogPrimitive } from "radix-ui";
import { X } from "lucide-react";
import { cx } from "./classNames";
import { IconButton } from "./IconButton";
import { TooltipEscapeContext } from "./Tooltip";

export interface DialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  size?: "sm" | "md" | "lg";
  /** While busy, nothing closes the dialog. */
  busy?: boolean;
  testId?: string;
  className?: string;
}

export function Dialog({ open, onOpenChange, title, description, children, footer, size = "sm", busy = false, testId, className }: DialogProps) {
  const change = (next: boolean) => {
    if (!next && busy) return;
    onOpenChange(next);
  };
  const refuseWhileBusy = (event: Event) => {
    if (busy) event.preventDefault();
  };
  const content = useRef<HTMLDivElement>(null);
  // Focus starts in the body (a field the dialog focuses itself, else the first control there),
  // not on the close button, whose tooltip would open with every dialog.
  const focusFirst = (event: Event) => {
    const element = content.current;
    if (!element || element.contains(document.activeElement)) return;
    event.preventDefault();
    const first = element.querySelector<HTMLElement>(
      '.vl-dialog-body :is(input, textarea, select, button, [href], [tabindex]):not([disabled]):not([tabindex="-1"])',
    );
    (first ?? element).focus();
  };
  return (
    <DialogPrimitive.Root open={open} onOpenChange={change}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="vl-dialog-overlay" />
        <DialogPrimitive.Content
          className={cx("vl-dialog", `vl-dialog-${size}`, className)}
          ref={content}
          data-testid={testId}
          onOpenAutoFocus={focusFirst}
          {...(description ? {} : { "aria-describedby": undefined })}
          onEscapeKeyDown={refuseWhileBusy}
          onPointerDownOutside={refuseWhileBusy}
          onInteractOutside={refuseWhileBusy}
        >
          <TooltipEscapeContext.Provider value={() => change(false)}>
            <div className="vl-dialog-header">
              <DialogPrimitive.Title className="vl-dialog-title">{title}</DialogPrimitive.Title>
              <IconButton
                label="Close"
                icon={<X size={16} />}
                data-testid="dialog-close"
                onClick={() => change(false)}
                aria-disabled={busy || undefined}
              />
            </div>
            {description ? (
              <DialogPrimitive.Description className="vl-dialog-description">{description}</DialogPrimitive.Description>
            ) : null}
            <div className="vl-dialog-body">{children}</div>
            {footer && <div className="vl-dialog-footer">{footer}</div>}
          </TooltipEscapeContext.Provider>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
