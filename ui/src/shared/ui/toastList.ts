import type { Tone } from "./tone";

export interface ToastItem {
  id: number;
  message: string;
  tone: Tone;
}

export const MAX_TOASTS = 3;

/** How long a toast stays: danger longer than the others. */
export function toastDuration(tone: Tone): number {
  return tone === "danger" ? 8000 : 5000;
}

/** Adds a toast at the end and keeps only the newest three. */
export function addToast(list: readonly ToastItem[], toast: ToastItem): ToastItem[] {
  return [...list, toast].slice(-MAX_TOASTS);
}
