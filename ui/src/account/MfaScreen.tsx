import { useRef, useState } from "react";
import { Navigate, useNavigate } from "react-router-dom";
import { isApiError } from "../shared/api/apiError";
import type { MfaMethod } from "../shared/api/records";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { OtpInput } from "../shared/ui/OtpInput";
import { TextField } from "../shared/ui/TextField";
import { useToast } from "../shared/ui/Toast";
import { AuthCard, AuthFooter } from "./AuthCard";
import { AuthLayout } from "./AuthLayout";
import { errorMessage, retryAfterSec } from "./errorMessage";
import { isCodeComplete } from "./fieldRules";
import { AuthForm } from "./formParts";
import { LinkButton } from "./links";
import { getServices, verifyMfa } from "./session";
import { useMfaChallengeStore } from "./sessionStore";
import { useCountdown } from "./useCountdown";

function subtitle(method: MfaMethod, email: string): string {
  if (method === "totp") return `Enter the 6-digit code from your authenticator app for ${email}.`;
  if (method === "email") return `We emailed a 6-digit code to ${email}.`;
  return "Enter one of your recovery codes. Each code works once.";
}

const isComplete = (method: MfaMethod, code: string) => (method === "recovery_code" ? code.trim() !== "" : isCodeComplete(code));

export function MfaScreen() {
  const navigate = useNavigate();
  const { toast } = useToast();
  const challenge = useMfaChallengeStore((s) => s.challenge);
  const [method, setMethod] = useState<MfaMethod>("totp");
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [mailing, setMailing] = useState(false);
  const sending = useRef(false);
  const countdown = useCountdown(0);

  if (!challenge) return <Navigate to="/sign-in" replace />;

  const send = async (value: string) => {
    if (sending.current || !isComplete(method, value)) return;
    sending.current = true;
    setBusy(true);
    setError(null);
    try {
      // Signed in now: this screen's guard moves on to /home.
      await verifyMfa(method, method === "recovery_code" ? value.trim().toLowerCase() : value);
    } catch (e) {
      setCode("");
      setError(errorMessage(e));
    } finally {
      sending.current = false;
      setBusy(false);
    }
  };

  const switchTo = (next: MfaMethod) => {
    setMethod(next);
    setCode("");
    setError(null);
  };

  const emailCode = async () => {
    setMailing(true);
    // A new way in: what was refused before no longer applies.
    setError(null);
    try {
      const answer = await getServices().api.auth.mfaEmailSend(challenge.mfaToken);
      setMethod("email");
      setCode("");
      countdown.restart(answer.resendAvailableInSec);
      toast("New code sent.", "success");
    } catch (e) {
      if (isApiError(e, "RATE_LIMITED") || isApiError(e, "OTP_RESEND_COOLDOWN")) countdown.restart(retryAfterSec(e) ?? 60);
      setError(errorMessage(e));
    } finally {
      setMailing(false);
    }
  };

  const back = () => {
    useMfaChallengeStore.setState({ challenge: null });
    void navigate("/sign-in", { replace: true });
  };

  return (
    <AuthLayout testId="mfa-screen">
      <AuthCard title="Two-factor authentication" subtitle={subtitle(method, challenge.email)} center>
        <AuthForm
          onSubmit={(e) => {
            e.preventDefault();
            return send(code);
          }}
        >
          {method === "recovery_code" ? (
            <TextField
              label="Recovery code"
              placeholder="abcd-efgh"
              autoFocus
              autoComplete="one-time-code"
              data-testid="mfa-recovery"
              value={code}
              onChange={(e) => setCode(e.target.value)}
            />
          ) : (
            <OtpInput testId="mfa-code" value={code} onChange={setCode} onComplete={(v) => void send(v)} disabled={busy} />
          )}
          {error && (
            <Banner tone="danger" testId="mfa-error">
              {error}
            </Banner>
          )}
          <Button type="submit" variant="primary" block loading={busy} disabled={!isComplete(method, code)} data-testid="mfa-submit">
            Verify
          </Button>
        </AuthForm>
        <AuthFooter>
          {method === "recovery_code" ? (
            <LinkButton data-testid="mfa-use-app" onClick={() => switchTo("totp")}>
              Use your authenticator app
            </LinkButton>
          ) : (
            <LinkButton data-testid="mfa-use-recovery" onClick={() => switchTo("recovery_code")}>
              Use a recovery code
            </LinkButton>
          )}
          <span aria-hidden="true"> · </span>
          <LinkButton data-testid="mfa-email" disabled={countdown.remaining > 0 || mailing} onClick={() => void emailCode()}>
            {countdown.remaining > 0 ? `Resend in ${countdown.label}` : "Email me a code"}
          </LinkButton>
        </AuthFooter>
        <LinkButton data-testid="mfa-back" onClick={back}>
          Back to sign in
        </LinkButton>
      </AuthCard>
    </AuthLayout>
  );
}
