import { TextField } from "../shared/ui/TextField";
import type { UsernameStatus } from "./useUsernameCheck";

export const USERNAME_HINT = "3–30 characters: letters, numbers, _ and . — starts with a letter";

export interface UsernameFieldProps {
  value: string;
  onChange: (value: string) => void;
  status: UsernameStatus;
  serverError?: string | null;
  testId?: string;
  autoFocus?: boolean;
}

function note(value: string, status: UsernameStatus): { text: string; error: boolean; testId?: string } {
  switch (status.kind) {
    case "invalid":
      return { text: status.message, error: true };
    case "taken":
      return { text: "This username is already taken", error: true };
    case "reserved":
      return { text: "This username is reserved", error: true };
    case "available":
      return { text: `@${value} is available`, error: false, testId: "username-available" };
    case "checking":
      return { text: "Checking…", error: false };
    case "empty":
    case "unchanged":
    case "unknown":
      return { text: USERNAME_HINT, error: false };
  }
}

export function UsernameField({ value, onChange, status, serverError, testId, autoFocus }: UsernameFieldProps) {
  const shown = serverError ? { text: serverError, error: true, testId: undefined } : note(value, status);
  const text = shown.testId ? <span data-testid={shown.testId}>{shown.text}</span> : shown.text;
  return (
    <TextField
      label="Username"
      className="vl-field-note-steady"
      data-testid={testId}
      value={value}
      maxLength={30}
      autoCapitalize="none"
      autoCorrect="off"
      spellCheck={false}
      autoComplete="username"
      autoFocus={autoFocus}
      onChange={(event) => onChange(event.target.value.toLowerCase().replace(/\s/g, ""))}
      {...(shown.error ? { error: text } : { hint: text })}
    />
  );
}
