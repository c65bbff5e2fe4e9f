/** What the settings section stores for the typed redirect limit: rounded, within 0..50, empty is 0. */
export function maxRedirectsFromInput(text: string, previous: number): number {
  if (text.trim() === "") return 0;
  const typed = Number(text);
  if (!Number.isFinite(typed)) return previous;
  return Math.min(50, Math.max(0, Math.round(typed)));
}

/** What the settings section stores for the typed timeout: empty is null (the default), below 1 is ignored. */
export function timeoutFromInput(text: string, previous: number | null): number | null {
  if (text.trim() === "") return null;
  const typed = Math.round(Number(text));
  if (!Number.isFinite(typed) || typed < 1) return previous;
  return Math.min(600_000, typed);
}
