import { useEffect, useLayoutEffect, useRef, type ClipboardEvent, type InputHTMLAttributes } from "react";
import { cx } from "../../shared/ui/classNames";
import { VariableInput } from "../../shared/ui/variables";
import { withoutLineBreaks } from "./cells";

export interface UrlFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "onChange" | "value" | "onPaste"> {
  value: string;
  onChange: (value: string) => void;
  /** Called first with the pasted text; answering true means the paste was taken care of. */
  onPasteText?: (text: string) => boolean;
  testId?: string;
  /** Asked once when the field is shown; true gives it the focus. */
  focusOnShow?: () => boolean;
}

/** How long a field given the focus on show takes it back from what opened it. */
const FOCUS_SETTLE_MS = 1000;

/** A one-line, variable-aware field: line breaks in what is typed or pasted are dropped. */
export function UrlField({ value, onChange, onPasteText, testId, focusOnShow, className, ...rest }: UrlFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  const caret = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (caret.current === null || !input.current) return;
    input.current.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  });
  const askFocus = useRef(focusOnShow);
  useEffect(() => {
    const field = input.current;
    if (!field || !askFocus.current?.()) return;
    // What opened the field may still be closing (a menu keeps the focus until it is gone): the field
    // asks again each frame until it holds the focus, the user presses a key or the pointer, or a
    // moment has passed.
    let frame = 0;
    const attempt = () => {
      if (document.activeElement === field) return stop();
      field.focus();
      frame = requestAnimationFrame(attempt);
    };
    const stop = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      window.removeEventListener("keydown", stop, true);
      window.removeEventListener("pointerdown", stop, true);
    };
    const timer = setTimeout(stop, FOCUS_SETTLE_MS);
    window.addEventListener("keydown", stop, true);
    window.addEventListener("pointerdown", stop, true);
    field.focus();
    frame = requestAnimationFrame(attempt);
    return stop;
  }, []);

  const paste = (event: ClipboardEvent<HTMLInputElement>) => {
    const text = event.clipboardData.getData("text/plain");
    if (onPasteText?.(text)) {
      event.preventDefault();
      return;
    }
    const flat = withoutLineBreaks(text);
    if (flat === text) return;
    event.preventDefault();
    const field = event.currentTarget;
    const from = field.selectionStart ?? value.length;
    const to = field.selectionEnd ?? from;
    caret.current = from + flat.length;
    onChange(value.slice(0, from) + flat + value.slice(to));
  };

  return (
    <VariableInput
      ref={input}
      className={cx("vl-url-input", className)}
      value={value}
      onChange={(event) => onChange(withoutLineBreaks(event.target.value))}
      onPaste={paste}
      data-testid={testId}
      spellCheck={false}
      autoComplete="off"
      {...rest}
    />
  );
}
