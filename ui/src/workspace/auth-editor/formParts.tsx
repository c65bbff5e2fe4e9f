// The editor's two-column rows: the label on the left, the field with its hint on the right.
import { useId, type ReactNode } from "react";
import { PasswordField } from "../../shared/ui/PasswordField";
import { Select } from "../../shared/ui/Select";
import { TextField } from "../../shared/ui/TextField";

export function Row({ label, htmlFor, children }: { label: ReactNode; htmlFor?: string; children: ReactNode }) {
  return (
    <>
      {htmlFor ? (
        <label className="vl-auth-label" htmlFor={htmlFor}>
          {label}
        </label>
      ) : (
        <div className="vl-auth-label">{label}</div>
      )}
      <div className="vl-auth-field">{children}</div>
    </>
  );
}

export interface TextRowProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  testId: string;
  placeholder?: string;
  hint?: ReactNode;
  readOnly?: boolean;
  /** A password field: masked, with a show/hide toggle. */
  secret?: boolean;
}

/** One text field in its row. Fields that are not secret take `{{variables}}`. */
export function TextRow({ label, value, onChange, testId, placeholder, hint, readOnly, secret }: TextRowProps) {
  const id = useId();
  const Field = secret ? PasswordField : TextField;
  return (
    <Row label={label} htmlFor={id}>
      <Field
        id={id}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        data-testid={testId}
        placeholder={placeholder}
        hint={hint}
        readOnly={readOnly}
        spellCheck={false}
        {...(secret ? { autoComplete: "off" } : { variables: true })}
      />
    </Row>
  );
}

export function CheckboxRow({
  label,
  text,
  checked,
  onChange,
  testId,
  disabled,
}: {
  label: string;
  text: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  testId: string;
  disabled?: boolean;
}) {
  return (
    <Row label={label}>
      <label className="vl-auth-check">
        <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} data-testid={testId} disabled={disabled} />
        <span>{text}</span>
      </label>
    </Row>
  );
}

export interface ChoiceRowProps<V extends string> {
  label: string;
  value: V;
  onChange: (value: V) => void;
  /** Each choice as its value, label and test id. */
  choices: readonly (readonly [V, string, string])[];
  ariaLabel: string;
  testId: string;
  disabled?: boolean;
}

/** A selector in its row. */
export function ChoiceRow<V extends string>({ label, value, onChange, choices, ariaLabel, testId, disabled }: ChoiceRowProps<V>) {
  return (
    <Row label={label}>
      <Select<V>
        value={value}
        onChange={onChange}
        options={choices.map(([choice, text, id]) => ({ value: choice, label: text, testId: id }))}
        ariaLabel={ariaLabel}
        testId={testId}
        disabled={disabled}
      />
    </Row>
  );
}
