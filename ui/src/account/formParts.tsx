import type { FormEvent, ReactNode } from "react";
import { TextField, type TextFieldProps } from "../shared/ui/TextField";

export const EMAIL_PLACEHOLDER = "you@example.com";

/** An e-mail field of the account screens; the screens check it on submit. */
export function EmailField({ value, onValue, ...rest }: Omit<TextFieldProps, "onChange"> & { value: string; onValue: (value: string) => void }) {
  return (
    <TextField
      label="Email"
      type="email"
      autoComplete="email"
      placeholder={EMAIL_PLACEHOLDER}
      value={value}
      onChange={(e) => onValue(e.target.value)}
      {...rest}
    />
  );
}

/** A form that leaves checking to its screen. */
export function AuthForm({ onSubmit, children }: { onSubmit: (event: FormEvent) => Promise<void> | void; children: ReactNode }) {
  return (
    <form noValidate onSubmit={(e) => void onSubmit(e)} style={{ display: "flex", flexDirection: "column", gap: "var(--vl-space-12)", width: "100%" }}>
      {children}
    </form>
  );
}
