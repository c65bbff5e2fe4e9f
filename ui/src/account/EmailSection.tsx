import { useState, type FormEvent } from "react";
import { isApiError } from "../shared/api/apiError";
import type { User } from "../shared/api/records";
import { Button } from "../shared/ui/Button";
import { OtpInput } from "../shared/ui/OtpInput";
import { PasswordField } from "../shared/ui/PasswordField";
import { useToast } from "../shared/ui/Toast";
import { takeChangedEmail } from "./accountActions";
import { errorMessage } from "./errorMessage";
import { isCodeComplete } from "./fieldRules";
import { AuthForm, EmailField } from "./formParts";
import { emailChangeReady, normaliseEmail } from "./securityRules";
import { SettingsSection } from "./SettingsSection";
import { useFormAction } from "./useFormAction";
import { useServices } from "./useServices";

function FieldError({ testId, message }: { testId: string; message: string | null }) {
  return message ? (
    <div className="vl-field-error" role="alert" data-testid={testId}>
      {message}
    </div>
  ) : null;
}

/** The e-mail change in two steps: the new address (and password), then the code sent to it. */
export function EmailSection({ user }: { user: User }) {
  const services = useServices();
  const { toast } = useToast();
  const [newEmail, setNewEmail] = useState("");
  const [password, setPassword] = useState("");
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [code, setCode] = useState("");
  const { busy, error, setError, run } = useFormAction();
  const ready = emailChangeReady({ newEmail, password, user });

  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    await run(
      async () => {
        const sent = await services.api.me.changeEmail({ newEmail: normaliseEmail(newEmail), ...(user.hasPassword ? { password } : {}) });
        setCode("");
        setSentTo(sent.email);
      },
      (e) => (isApiError(e, "CONFLICT") ? "Another account already uses that email." : errorMessage(e)),
    );
  };

  const verify = async (typed: string) => {
    if (!isCodeComplete(typed)) return;
    await run(async () => {
      try {
        const changed = await services.api.me.verifyEmailChange(typed);
        await takeChangedEmail(services, changed);
        toast(`Your email is now ${changed.email}`, "success");
        setSentTo(null);
        setNewEmail("");
        setPassword("");
      } finally {
        setCode("");
      }
    });
  };

  const intro = (
    <>
      You sign in with <strong>{user.email}</strong>. Invitations are matched to this address.
    </>
  );

  return (
    <SettingsSection title="Email" intro={intro} testId="email-section">
      {sentTo === null ? (
        <AuthForm onSubmit={send}>
          <EmailField label="New email" data-testid="email-new" value={newEmail} disabled={busy} onValue={setNewEmail} />
          {user.hasPassword && (
            <PasswordField
              label="Password"
              autoComplete="current-password"
              data-testid="email-password"
              value={password}
              disabled={busy}
              onChange={(e) => setPassword(e.target.value)}
            />
          )}
          <FieldError testId="email-error" message={error} />
          <div>
            <Button type="submit" variant="primary" loading={busy} disabled={!ready} data-testid="email-send">
              Send code
            </Button>
          </div>
        </AuthForm>
      ) : (
        <AuthForm
          onSubmit={(event) => {
            event.preventDefault();
            return verify(code);
          }}
        >
          <p className="vl-account-note">
            Enter the 6-digit code we sent to <strong>{sentTo}</strong>.
          </p>
          <OtpInput testId="email-code" value={code} disabled={busy} onChange={setCode} onComplete={(typed) => void verify(typed)} />
          <FieldError testId="email-error" message={error} />
          <div className="vl-account-buttons">
            <Button type="submit" variant="primary" loading={busy} disabled={!isCodeComplete(code)} data-testid="email-verify">
              Change email
            </Button>
            <Button
              variant="ghost"
              disabled={busy}
              data-testid="email-cancel"
              onClick={() => {
                setSentTo(null);
                setError(null);
                setCode("");
              }}
            >
              Cancel
            </Button>
          </div>
        </AuthForm>
      )}
    </SettingsSection>
  );
}
