import { useCallback, useEffect, useState } from "react";

export function countdownLabel(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** A resend countdown: whole seconds left (rounded up, never below 0), refreshed every second. */
export function useCountdown(seconds: number) {
  const [endsAt, setEndsAt] = useState(() => Date.now() + seconds * 1000);
  const [now, setNow] = useState(() => Date.now());
  const remaining = Math.max(0, Math.ceil((endsAt - now) / 1000));

  useEffect(() => {
    if (remaining <= 0) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [remaining]);

  const restart = useCallback((next: number) => {
    const at = Date.now();
    setNow(at);
    setEndsAt(at + next * 1000);
  }, []);

  return { remaining, label: countdownLabel(remaining), restart };
}
