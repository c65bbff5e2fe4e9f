import { Toast as ToastPrimitive } from "radix-ui";
import { X } from "lucide-react";
import { BareIconButton } from "./BareIconButton";
import { toastDuration, type ToastItem } from "./toastList";

export interface ToastStackProps {
  toasts: readonly ToastItem[];
  remove: (id: number) => void;
}

/** The toasts shown and the region they are shown in. */
export function ToastStack({ toasts, remove }: ToastStackProps) {
  return (
    <ToastPrimitive.Provider swipeDirection="right">
      {toasts.map((t) => (
        <ToastPrimitive.Root
          key={t.id}
          className={`vl-toast vl-tone-${t.tone}`}
          data-testid="toast"
          data-tone={t.tone}
          duration={toastDuration(t.tone)}
          onOpenChange={(open) => {
            if (!open) remove(t.id);
          }}
        >
          <ToastPrimitive.Description className="vl-toast-message">{t.message}</ToastPrimitive.Description>
          <ToastPrimitive.Close asChild>
            <BareIconButton label="Dismiss" icon={<X size={14} />} />
          </ToastPrimitive.Close>
        </ToastPrimitive.Root>
      ))}
      <ToastPrimitive.Viewport className="vl-toast-viewport" />
    </ToastPrimitive.Provider>
  );
}
