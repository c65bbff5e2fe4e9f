import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { isApiError } from "../shared/api/apiError";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { PasswordField } from "../shared/ui/PasswordField";
import { TextField } from "../shared/ui/TextField";
import { AuthCard, AuthFooter } from "./AuthCard";
import { AuthLayout } from "./AuthLayout";
import { errorMessage } from "./errorMessage";
import { ExternalLinkButton } from "./ExternalLinkButton";
import { emailError, NAME_MAX, normaliseUsername, passwordRuleFailures } from "./fieldRules";
import { RouteLink } from "./links";
import { PasswordRules } from "./PasswordRules";
import { getServices } from "./session";
import { rememberedPassword } from "./sessionStore";
import { AuthForm, EmailField } from "./formParts";
import { UsernameField } from "./UsernameField";
import { isUsernameAcceptable, useUsernameCheck } from "./useUsernameCheck";

export function SignUpScreen() {
  const navigate = useNavigate();
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const [username, setUsername] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [usernameError, setUsernameError] = useState<string | null>(null);
  const [passwordError, setPasswordError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const status = useUsernameCheck(username);
  const failed = passwordRuleFailures(password);

  const ready =
    firstName.trim() !== "" && isUsernameAcceptable(status) && emailError(email) === null && failed.length === 0;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || busy) return;
    const address = email.trim().toLowerCase();
    const toVerify = () => void navigate(`/verify-email?email=${encodeURIComponent(address)}`, { replace: true });
    setBusy(true);
    setError(null);
    setPasswordError(null);
    try {
      await getServices().api.auth.signup({
        email: address,
        password,
        username: normaliseUsername(username),
        firstName: firstName.trim(),
        lastName: lastName.trim(),
      });
      rememberedPassword.remember(password);
      toVerify();
      return;
    } catch (e) {
      if (isApiError(e, "OTP_RESEND_COOLDOWN")) {
        rememberedPassword.remember(password);
        toVerify();
        return;
      }
      if (isApiError(e, "USERNAME_TAKEN")) setUsernameError("This username is already taken");
      else if (isApiError(e, "WEAK_PASSWORD"))
        setPasswordError(Array.isArray(e.details.rules) && e.details.rules.length > 0 ? "Password does not meet the requirements" : e.message);
      else setError(errorMessage(e));
    }
    setBusy(false);
  };

  return (
    <AuthLayout testId="sign-up-screen">
      <AuthCard title="Create your account">
        <AuthForm onSubmit={submit}>
          <div className="vl-field-row">
            <TextField
              label="First name"
              autoFocus
              autoComplete="given-name"
              maxLength={NAME_MAX}
              data-testid="signup-first-name"
              value={firstName}
              onChange={(e) => setFirstName(e.target.value)}
            />
            <TextField
              label="Last name"
              placeholder="Optional"
              autoComplete="family-name"
              maxLength={NAME_MAX}
              data-testid="signup-last-name"
              value={lastName}
              onChange={(e) => setLastName(e.target.value)}
            />
          </div>
          <UsernameField
            testId="signup-username"
            value={username}
            status={status}
            serverError={usernameError}
            onChange={(value) => {
              setUsername(value);
              setUsernameError(null);
            }}
          />
          <EmailField data-testid="signup-email" value={email} onValue={setEmail} />
          <PasswordField
            label="Password"
            autoComplete="new-password"
            data-testid="signup-password"
            value={password}
            error={passwordError}
            onChange={(e) => setPassword(e.target.value)}
            footer={<PasswordRules failed={failed} testId="signup-password-rules" />}
          />
          {error && (
            <Banner tone="danger" testId="signup-error">
              {error}
            </Banner>
          )}
          <Button type="submit" variant="primary" block loading={busy} disabled={!ready} data-testid="signup-submit">
            Create account
          </Button>
        </AuthForm>
        <p data-testid="signup-legal" style={{ margin: 0, fontSize: "var(--vl-font-size-xs)", color: "var(--vl-color-text-muted)" }}>
          By creating an account you agree to the{" "}
          <ExternalLinkButton to="terms" testId="legal-terms">
            Terms of Service
          </ExternalLinkButton>
          ,{" "}
          <ExternalLinkButton to="userAgreement" testId="legal-user-agreement">
            User Agreement
          </ExternalLinkButton>{" "}
          and{" "}
          <ExternalLinkButton to="privacy" testId="legal-privacy">
            Privacy Policy
          </ExternalLinkButton>
          .
        </p>
        <AuthFooter>
          Already have an account?
          <RouteLink to="/sign-in" testId="signup-signin-link">
            Sign in
          </RouteLink>
        </AuthFooter>
      </AuthCard>
    </AuthLayout>
  );
}
