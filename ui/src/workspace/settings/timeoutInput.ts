import { MAX_TIMEOUT_MS, MIN_TIMEOUT_MS } from "../../shared/settings/settings";

/** The timeout a typed text stands for, rounded to a whole number, or null when out of range. */
export function parseTimeoutInput(text: string): number | null {
  if (text.trim() === "") return null;
  const n = Math.round(Number(text));
  return Number.isFinite(n) && n >= MIN_TIMEOUT_MS && n <= MAX_TIMEOUT_MS ? n : null;
}
