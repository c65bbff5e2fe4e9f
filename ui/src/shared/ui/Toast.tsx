import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { Toast as ToastPrimitive } from "radix-ui";
import { X } from "lucide-react";
import { IconButton } from "./IconButton";
import { addToast, toastDuration, type ToastItem } from "./toastList";
import type { Tone } from "./tone";

export type ShowToast = (message: string, tone?: Tone) => void;

export interface ToastApi {
  toast: ShowToast;
}

const ToastContext = createContext<ToastApi | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<ToastItem[]>([]);
  const nextId = useRef(0);

  const toast = useCallback<ShowToast>((message, tone = "info") => {
    const id = ++nextId.current;
    setToasts((list) => addToast(list, { id, message, tone }));
  }, []);
  const remove = (id: number) => setToasts((list) => list.filter((t) => t.id !== id));
  const value = useMemo(() => ({ toast }), [toast]);

  return (
    <ToastContext.Provider value={value}>
      <ToastPrimitive.Provider swipeDirection="right">
        {children}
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
              <IconButton label="Dismiss" tooltip={false} icon={<X size={14} />} />
            </ToastPrimitive.Close>
          </ToastPrimitive.Root>
        ))}
        <ToastPrimitive.Viewport className="vl-toast-viewport" />
      </ToastPrimitive.Provider>
    </ToastContext.Provider>
  );
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast must be used inside <ToastProvider>");
  return api;
}
