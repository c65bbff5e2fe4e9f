import { useRef, useState } from "react";
import { errorMessage } from "./errorMessage";

/**
 * One service call of a settings form at a time: `busy` while it runs, and the sentence of its
 * failure in `error` (cleared when the next one starts). A call while one runs is dropped.
 */
export function useFormAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const run = async (action: () => Promise<void>, describe: (error: unknown) => string = errorMessage): Promise<void> => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(describe(e));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return { busy, error, setError, run };
}
