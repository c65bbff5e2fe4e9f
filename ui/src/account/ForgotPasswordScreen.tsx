import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { useToast } from "../shared/ui/Toast";
import { AuthCard } from "./AuthCard";
import { AuthLayout } from "./AuthLayout";
import { errorMessage } from "./errorMessage";
import { emailError } from "./fieldRules";
import { RouteLink } from "./links";
import { getServices } from "./session";
import { AuthForm, EmailField } from "./formParts";

export function ForgotPasswordScreen() {
  const navigate = useNavigate();
  const { toast } = useToast();
  const [email, setEmail] = useState("");
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim().toLowerCase();
    const invalid = emailError(address);
    setFieldError(invalid);
    if (invalid || busy) return;
    setError(null);
    setBusy(true);
    try {
      await getServices().api.auth.forgotPassword({ email: address });
      toast("If an account exists for that email, we sent a code.", "info");
      void navigate(`/reset-password?email=${encodeURIComponent(address)}`, { replace: true });
    } catch (e) {
      setError(errorMessage(e));
      setBusy(false);
    }
  };

  return (
    <AuthLayout testId="forgot-password-screen">
      <AuthCard title="Reset your password" subtitle="Enter your account's email and we'll send you a code.">
        <AuthForm onSubmit={submit}>
          <EmailField autoFocus data-testid="forgot-email" value={email} onValue={setEmail} error={fieldError} />
          {error && (
            <Banner tone="danger" testId="forgot-error">
              {error}
            </Banner>
          )}
          <Button type="submit" variant="primary" block loading={busy} data-testid="forgot-submit">
            Send reset code
          </Button>
        </AuthForm>
        <RouteLink to="/sign-in" testId="forgot-back">
          Back to sign in
        </RouteLink>
      </AuthCard>
    </AuthLayout>
  );
}
