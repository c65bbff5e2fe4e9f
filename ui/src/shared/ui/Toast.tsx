import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { lazyPart } from "./lazyPart";
import { addToast, type ToastItem } from "./toastList";
import type { Tone } from "./tone";

export type ShowToast = (message: string, tone?: Tone) => void;

export interface ToastApi {
  toast: ShowToast;
}

const ToastContext = createContext<ToastApi | null>(null);

// The toasts' code (the toast primitives and their region) is read with the other screens after
// the first one, or at the first toast, which shows once it is read.
const ToastStack = lazyPart(() => import("./ToastStack"), "ToastStack");

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<ToastItem[]>([]);
  const [stackShown, setStackShown] = useState(false);
  const nextId = useRef(0);

  const toast = useCallback<ShowToast>((message, tone = "info") => {
    const id = ++nextId.current;
    setStackShown(true);
    setToasts((list) => addToast(list, { id, message, tone }));
  }, []);
  const remove = useCallback((id: number) => setToasts((list) => list.filter((t) => t.id !== id)), []);
  const value = useMemo(() => ({ toast }), [toast]);

  return (
    <ToastContext.Provider value={value}>
      {children}
      {stackShown && <ToastStack toasts={toasts} remove={remove} />}
    </ToastContext.Provider>
  );
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast must be used inside <ToastProvider>");
  return api;
}
