import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { isApiError } from "../shared/api/apiError";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { PasswordField } from "../shared/ui/PasswordField";
import { Spinner } from "../shared/ui/Spinner";
import { useToast } from "../shared/ui/Toast";
import { AuthCard, AuthFooter } from "./AuthCard";
import { AuthLayout } from "./AuthLayout";
import {
  BrowserNotOpenedError,
  cancelBrowserSignIn,
  NO_BROWSER_MESSAGE,
  reopenBrowserSignIn,
  startBrowserSignIn,
  useBrowserSignInStore,
  type BrowserProvider,
} from "./browserSignIn";
import { errorMessage } from "./errorMessage";
import { emailError } from "./fieldRules";
import { AuthForm, EmailField } from "./formParts";
import { RouteLink } from "./links";
import { signIn } from "./session";

function BrowserWaiting() {
  const completing = useBrowserSignInStore((s) => s.completing);
  return (
    <AuthCard title="Continue in your browser" center testId="signin-browser-waiting">
      <Spinner size={24} />
      <p style={{ margin: 0 }}>
        {completing
          ? "Signing you in…"
          : "Finish signing in on the page that opened in your browser. You will come back here automatically."}
      </p>
      <Button data-testid="signin-browser-reopen" disabled={completing} onClick={() => void reopenBrowserSignIn().catch(() => undefined)}>
        Open browser again
      </Button>
      <Button variant="ghost" data-testid="signin-browser-cancel" disabled={completing} onClick={cancelBrowserSignIn}>
        Cancel
      </Button>
    </AuthCard>
  );
}

const PROVIDERS: readonly [BrowserProvider, string, string][] = [
  ["google", "Continue with Google", "signin-google"],
  ["github", "Continue with GitHub", "signin-github"],
  ["passkey", "Sign in with a passkey", "signin-passkey"],
];

export function SignInScreen() {
  const navigate = useNavigate();
  const { toast } = useToast();
  const pending = useBrowserSignInStore((s) => s.pending);
  const browserFailure = useBrowserSignInStore((s) => s.error);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [fieldErrors, setFieldErrors] = useState<{ email?: string; password?: string }>({});
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const startBrowser = (provider: BrowserProvider) => {
    setError(null);
    startBrowserSignIn(provider).catch((e: unknown) => setError(e instanceof BrowserNotOpenedError ? NO_BROWSER_MESSAGE : errorMessage(e)));
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const errors = {
      email: emailError(email) ?? undefined,
      password: password === "" ? "Enter your password" : undefined,
    };
    setFieldErrors(errors);
    if (errors.email || errors.password) return;
    setError(null);
    setBusy(true);
    try {
      // Without a challenge the user is signed in now, and this screen's guard moves on.
      if (await signIn(email.trim(), password)) void navigate("/mfa", { replace: true });
    } catch (e) {
      if (isApiError(e, "EMAIL_NOT_VERIFIED")) {
        toast("We sent a verification code to your email.", "info");
        void navigate(`/verify-email?email=${encodeURIComponent(email.trim().toLowerCase())}`, { replace: true });
        return;
      }
      setError(errorMessage(e));
      setBusy(false);
    }
  };

  if (pending)
    return (
      <AuthLayout testId="sign-in-screen">
        <BrowserWaiting />
      </AuthLayout>
    );

  return (
    <AuthLayout testId="sign-in-screen">
      <AuthCard title="Sign in to Velloran">
        {PROVIDERS.map(([provider, label, testId]) => (
          <Button key={provider} block data-testid={testId} onClick={() => startBrowser(provider)}>
            {label}
          </Button>
        ))}
        {browserFailure !== null && (
          <Banner tone="danger" testId="signin-browser-error">
            That sign-in didn’t complete. Please try again.
          </Banner>
        )}
        <div role="separator" style={{ textAlign: "center", color: "var(--vl-color-text-muted)", fontSize: "var(--vl-font-size-sm)" }}>
          or
        </div>
        <AuthForm onSubmit={submit}>
          <EmailField autoFocus data-testid="signin-email" value={email} onValue={setEmail} error={fieldErrors.email} />
          <PasswordField
            label="Password"
            data-testid="signin-password"
            value={password}
            error={fieldErrors.password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <div style={{ alignSelf: "flex-end", fontSize: "var(--vl-font-size-sm)" }}>
            <RouteLink to="/forgot-password" testId="signin-forgot-link">
              Forgot password?
            </RouteLink>
          </div>
          {error && (
            <Banner tone="danger" testId="signin-error">
              {error}
            </Banner>
          )}
          <Button type="submit" variant="primary" block loading={busy} data-testid="signin-submit">
            Sign in
          </Button>
        </AuthForm>
        <AuthFooter>
          Don't have an account?
          <RouteLink to="/sign-up" testId="signin-signup-link">
            Create one
          </RouteLink>
        </AuthFooter>
      </AuthCard>
    </AuthLayout>
  );
}
