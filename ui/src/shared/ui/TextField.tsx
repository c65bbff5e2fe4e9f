import { forwardRef, useId, type InputHTMLAttributes, type ReactNode } from "react";
import { cx } from "./classNames";

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "children"> {
  label?: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  leftIcon?: ReactNode;
  rightSlot?: ReactNode;
  footer?: ReactNode;
}

export const TextField = forwardRef<HTMLInputElement, TextFieldProps>(function TextField(
  { label, hint, error, leftIcon, rightSlot, footer, id, className, ...rest },
  ref,
) {
  const ownId = useId();
  const inputId = id ?? ownId;
  const noteId = `${inputId}-note`;
  const note = error ?? hint;
  return (
    <div className={cx("vl-field", className)}>
      {label !== undefined && (
        <label className="vl-field-label" htmlFor={inputId}>
          {label}
        </label>
      )}
      <div className={cx("vl-input", error !== undefined && error !== null && "vl-input-invalid")}>
        {leftIcon && <span className="vl-input-icon">{leftIcon}</span>}
        <input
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
