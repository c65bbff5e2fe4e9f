// The text cells of the editor's tables.
import { forwardRef, type InputHTMLAttributes } from "react";
import { cx } from "../../shared/ui/classNames";
import { VariableInput } from "../../shared/ui/variables";

export interface CellProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "onChange" | "value"> {
  value: string;
  onChange: (value: string) => void;
  testId?: string;
}

/** A one-line cell; with `variables` it marks and completes `{{variables}}`. */
export const Cell = forwardRef<HTMLInputElement, CellProps & { variables?: boolean }>(function Cell(
  { value, onChange, testId, className, variables = false, ...rest },
  ref,
) {
  const Input = variables ? VariableInput : "input";
  return (
    <Input
      ref={ref}
      className={cx("vl-kv-input", variables && "vl-kv-variable", className)}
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
