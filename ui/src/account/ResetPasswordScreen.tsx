import { useState, type FormEvent } from "react";
import { Navigate, useNavigate, useSearchParams } from "react-router-dom";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { OtpInput } from "../shared/ui/OtpInput";
import { PasswordField } from "../shared/ui/PasswordField";
import { useToast } from "../shared/ui/Toast";
import { AuthCard, AuthFooter } from "./AuthCard";
import { AuthLayout } from "./AuthLayout";
import { codeErrorMessage } from "./errorMessage";
import { isCodeComplete, passwordRuleFailures } from "./fieldRules";
import { LinkButton, RouteLink } from "./links";
import { PasswordRules } from "./PasswordRules";
import { AuthForm } from "./formParts";
import { getServices } from "./session";
import { useCodeResend } from "./useCodeResend";
import { SentTo } from "./VerifyEmailScreen";

export function ResetPasswordScreen() {
  const [params] = useSearchParams();
  const email = params.get("email") ?? "";
  const navigate = useNavigate();
  const { toast } = useToast();
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const resend = useCodeResend(email, "password_reset", setError);

  if (!email) return <Navigate to="/forgot-password" replace />;

  const failed = passwordRuleFailures(password, email);
  const ready = isCodeComplete(code) && failed.length === 0;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || busy) return;
    setBusy(true);
    setError(null);
    try {
      await getServices().api.auth.resetPassword({ email, code, newPassword: password });
      toast("Password updated. Sign in with your new password.", "success");
      void navigate("/sign-in", { replace: true });
    } catch (e) {
      const refused = codeErrorMessage(e);
      setError(refused.message);
      if (refused.code) setCode("");
      setBusy(false);
    }
  };

  return (
    <AuthLayout testId="reset-password-screen">
      <AuthCard title="Set a new password" subtitle={<SentTo email={email} />}>
        <AuthForm onSubmit={submit}>
          <OtpInput testId="reset-otp" value={code} onChange={setCode} disabled={busy} />
          <PasswordField
            label="New password"
            autoComplete="new-password"
            data-testid="reset-password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            footer={<PasswordRules failed={failed} testId="reset-password-rules" />}
          />
          {error && (
            <Banner tone="danger" testId="reset-error">
              {error}
            </Banner>
          )}
          <Button type="submit" variant="primary" block loading={busy} disabled={!ready} data-testid="reset-submit">
            Reset password
          </Button>
        </AuthForm>
        <AuthFooter>
          Didn't get it?
          <LinkButton data-testid="reset-resend" disabled={resend.disabled} onClick={() => void resend.resend()}>
            {resend.label}
          </LinkButton>
        </AuthFooter>
        <RouteLink to="/sign-in">Back to sign in</RouteLink>
      </AuthCard>
    </AuthLayout>
  );
}
