import { forwardRef, useId, type InputHTMLAttributes, type ReactNode } from "react";
import { cx } from "./classNames";
import { VariableInput } from "./variables/VariableInput";

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "children"> {
  label?: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  leftIcon?: ReactNode;
  rightSlot?: ReactNode;
  footer?: ReactNode;
  /** Marks and completes `{{variables}}` with the variables of the surrounding context. */
  variables?: boolean;
}

export const TextField = forwardRef<HTMLInputElement, TextFieldProps>(function TextField(
  { label, hint, error, leftIcon, rightSlot, footer, id, className, variables, ...rest },
  ref,
) {
  const ownId = useId();
  const inputId = id ?? ownId;
  const noteId = `${inputId}-note`;
  const note = error ?? hint;
  const Input = variables ? VariableInput : "input";
  return (
    <div className={cx("vl-field", className)}>
      {label !== undefined && (
        <label className="vl-field-label" htmlFor={inputId}>
          {label}
        </label>
      )}
      <div className={cx("vl-input", error !== undefined && error !== null && "vl-input-invalid")}>
        {leftIcon && <span className="vl-input-icon">{leftIcon}</span>}
        <Input
          ref={ref}
          id={inputId}
          aria-invalid={error ? true : undefined}
          aria-describedby={note ? noteId : undefined}
          {...rest}
        />
        {rightSlot}
      </div>
      {note && (
        <div id={noteId} className={error ? "vl-field-error" : "vl-field-hint"}>
          {note}
        </div>
      )}
      {footer}
    </div>
  );
});
