import { useLayoutEffect, useRef } from "react";

/**
 * After the empty row of a table became a real row, moves the focus to the same cell of that row
 * with the caret at its end. `request(testId)` is called when the row is made.
 */
export function useEmptyRowFocus(): (testId: string) => void {
  const pending = useRef<string | null>(null);
  useLayoutEffect(() => {
    const testId = pending.current;
    if (testId === null) return;
    pending.current = null;
    const field = document.querySelector<HTMLInputElement>(`[data-testid="${CSS.escape(testId)}"]`);
    if (!field) return;
    field.focus();
    const end = field.value.length;
    field.setSelectionRange(end, end);
  });
  return (testId) => {
    pending.current = testId;
  };
}
