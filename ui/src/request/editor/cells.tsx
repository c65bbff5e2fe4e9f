// The text cells of the editor's tables; values that may hold `{{variables}}` go through `ValueCell`.
import { forwardRef, type InputHTMLAttributes } from "react";
import { cx } from "../../shared/ui/classNames";
import { VariableInput } from "../../shared/ui/variables";

export interface CellProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "onChange" | "value"> {
  value: string;
  onChange: (value: string) => void;
  testId?: string;
}

/** A plain one-line cell. */
export const Cell = forwardRef<HTMLInputElement, CellProps>(function Cell({ value, onChange, testId, className, ...rest }, ref) {
  return (
    <input
      ref={ref}
      className={cx("vl-kv-input", className)}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      data-testid={testId}
      spellCheck={false}
      autoComplete="off"
      {...rest}
    />
  );
});

/** A value cell that may hold `{{variables}}`. */
export const ValueCell = forwardRef<HTMLInputElement, CellProps>(function ValueCell({ value, onChange, testId, className, ...rest }, ref) {
  return (
    <VariableInput
      ref={ref}
      className={cx("vl-kv-input vl-kv-variable", className)}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      data-testid={testId}
      spellCheck={false}
      autoComplete="off"
      {...rest}
    />
  );
});

/** The text with every line break taken out, for one-line fields such as the URL. */
export function withoutLineBreaks(text: string): string {
  return text.replace(/\r?\n|\r/g, "");
}
