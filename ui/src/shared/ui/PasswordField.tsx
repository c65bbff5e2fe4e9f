import { forwardRef, useState } from "react";
import { Eye, EyeOff } from "lucide-react";
import { BareIconButton } from "./BareIconButton";
import { TextField, type TextFieldProps } from "./TextField";

export const PasswordField = forwardRef<HTMLInputElement, TextFieldProps>(function PasswordField(
  { autoComplete = "current-password", ...rest },
  ref,
) {
  const [shown, setShown] = useState(false);
  return (
    <TextField
      ref={ref}
      {...rest}
      type={shown ? "text" : "password"}
      autoComplete={autoComplete}
      rightSlot={
        <BareIconButton
          label={shown ? "Hide password" : "Show password"}
          icon={shown ? <EyeOff size={14} /> : <Eye size={14} />}
          onClick={() => setShown((s) => !s)}
        />
      }
    />
  );
});
