import { useRef, useState } from "react";
import { Navigate, useSearchParams } from "react-router-dom";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { OtpInput } from "../shared/ui/OtpInput";
import { AuthCard, AuthFooter } from "./AuthCard";
import { AuthLayout } from "./AuthLayout";
import { codeErrorMessage } from "./errorMessage";
import { isCodeComplete } from "./fieldRules";
import { LinkButton, RouteLink } from "./links";
import { verifySignup } from "./session";
import { useCodeResend } from "./useCodeResend";

export function SentTo({ email }: { email: string }) {
  return (
    <>
      We sent a 6-digit code to <strong>{email}</strong>
    </>
  );
}

export function VerifyEmailScreen() {
  const [params] = useSearchParams();
  const email = params.get("email") ?? "";
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const sending = useRef(false);
  const resend = useCodeResend(email, "signup", setError);

  if (!email) return <Navigate to="/sign-up" replace />;

  const send = async (value: string) => {
    if (sending.current || !isCodeComplete(value)) return;
    sending.current = true;
    setBusy(true);
    setError(null);
    try {
      // Signed in now: this screen's guard moves on to /home, which leads a new user through
      // encryption set-up to the first workspace.
      await verifySignup(email, value);
    } catch (e) {
      const refused = codeErrorMessage(e);
      setCode("");
      setError(refused.message);
      if (refused.code === "expired") resend.setExpired(true);
    } finally {
      sending.current = false;
      setBusy(false);
    }
  };

  return (
    <AuthLayout testId="verify-email-screen">
      <AuthCard title="Check your email" subtitle={<SentTo email={email} />} center>
        <OtpInput testId="verify-otp" value={code} onChange={setCode} onComplete={(v) => void send(v)} disabled={busy} />
        {error && (
          <Banner tone="danger" testId="verify-error">
            {error}
          </Banner>
        )}
        <Button variant="primary" block loading={busy} disabled={!isCodeComplete(code)} data-testid="verify-submit" onClick={() => void send(code)}>
          Verify
        </Button>
        <AuthFooter>
          Didn't get it?
          <LinkButton data-testid="verify-resend" disabled={resend.disabled} onClick={() => void resend.resend()}>
            {resend.label}
          </LinkButton>
        </AuthFooter>
        <RouteLink to="/sign-up" testId="verify-back">
          Wrong email? Go back
        </RouteLink>
      </AuthCard>
    </AuthLayout>
  );
}
