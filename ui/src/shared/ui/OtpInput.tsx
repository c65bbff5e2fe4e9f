import { useEffect, useRef, type ClipboardEvent, type KeyboardEvent } from "react";

export interface OtpInputProps {
  value: string;
  onChange: (value: string) => void;
  onComplete?: (value: string) => void;
  length?: number;
  disabled?: boolean;
  testId?: string;
  autoFocus?: boolean;
}

const digitsOf = (text: string) => text.replace(/\D/g, "");

/**
 * One-character boxes for a numeric code; the value is the unbroken run of digits from the first
 * box. When the code is emptied (a refused code is cleared by its screen), the focus goes back to
 * the first box, as soon as the boxes take input again.
 */
export function OtpInput({
  value,
  onChange,
  onComplete,
  length = 6,
  disabled = false,
  testId = "otp",
  autoFocus = true,
}: OtpInputProps) {
  const boxes = useRef<(HTMLInputElement | null)[]>([]);

  useEffect(() => {
    if (autoFocus) boxes.current[0]?.focus();
  }, [autoFocus]);

  const emptied = useRef(false);
  const previous = useRef(value);
  useEffect(() => {
    if (value === "" && previous.current !== "") emptied.current = true;
    previous.current = value;
    if (emptied.current && !disabled) {
      emptied.current = false;
      boxes.current[0]?.focus();
    }
  }, [value, disabled]);

  const focusBox = (index: number) => {
    const box = boxes.current[Math.max(0, Math.min(length - 1, index))];
    box?.focus();
    box?.select();
  };

  const commit = (text: string) => {
    const next = digitsOf(text).slice(0, length);
    onChange(next);
    if (next.length === length) onComplete?.(next);
    return next;
  };

  const receive = (index: number, typed: string) => {
    const digits = digitsOf(typed);
    if (digits.length === 0) return;
    if (digits.length === 1) {
      const chars = value.split("");
      chars[index] = digits;
      // The value is the run of digits from the first box; a gap ends it.
      let run = "";
      for (let i = 0; i < length; i++) {
        const c = chars[i];
        if (c === undefined || !/\d/.test(c)) break;
        run += c;
      }
      commit(run);
      focusBox(index + 1);
      return;
    }
    const next = commit(value.slice(0, index) + digits);
    focusBox(next.length);
  };

  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    const next = commit(event.clipboardData.getData("text"));
    focusBox(next.length);
  };

  const onKeyDown = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Backspace") {
      event.preventDefault();
      if (value[index] !== undefined) {
        commit(value.slice(0, index));
        focusBox(index);
      } else if (index > 0) {
        commit(value.slice(0, index - 1));
        focusBox(index - 1);
      }
    } else if (event.key === "ArrowLeft") {
      event.preventDefault();
      focusBox(index - 1);
    } else if (event.key === "ArrowRight") {
      event.preventDefault();
      focusBox(index + 1);
    }
  };

  return (
    <div className="vl-otp" role="group" aria-label="Verification code">
      {Array.from({ length }, (_, index) => (
        <input
          key={index}
          ref={(el) => {
            boxes.current[index] = el;
          }}
          className="vl-otp-box"
          data-testid={`${testId}-digit-${index}`}
          aria-label={`Digit ${index + 1}`}
          inputMode="numeric"
          autoComplete={index === 0 ? "one-time-code" : "off"}
          disabled={disabled}
          value={value[index] ?? ""}
          onChange={(event) => receive(index, event.target.value.replace(value[index] ?? "", "") || event.target.value)}
          onPaste={onPaste}
          onKeyDown={(event) => onKeyDown(index, event)}
          onFocus={(event) => event.target.select()}
        />
      ))}
    </div>
  );
}
