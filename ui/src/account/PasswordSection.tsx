import { useState, type FormEvent } from "react";
import { isApiError } from "../shared/api/apiError";
import type { User } from "../shared/api/records";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { PasswordField } from "../shared/ui/PasswordField";
import { useToast } from "../shared/ui/Toast";
import { replaceUser } from "./accountActions";
import { passwordRuleFailures } from "./fieldRules";
import { AuthForm } from "./formParts";
import { PasswordRules } from "./PasswordRules";
import { errorMessage } from "./errorMessage";
import { confirmationMismatch, passwordFormReady } from "./securityRules";
import { SettingsSection } from "./SettingsSection";
import { useFormAction } from "./useFormAction";
import { useServices } from "./useServices";

const TEXT = {
  change: {
    title: "Password",
    intro: "Changing your password signs you out on your other devices. It doesn’t change your encryption passphrase.",
    button: "Change password",
    done: "Password changed. Your other sessions were signed out.",
  },
  set: {
    title: "Set a password",
    intro: "You sign in with Google, GitHub or a passkey. Add a password to also sign in with your email.",
    button: "Set password",
    done: "Password set. You can now sign in with your email and password.",
  },
};

export function PasswordSection({ user }: { user: User }) {
  const services = useServices();
  const { toast } = useToast();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const { busy, error, run } = useFormAction();
  const { hasPassword } = user;
  const text = hasPassword ? TEXT.change : TEXT.set;
  const ready = passwordFormReady({ hasPassword, current, next, confirmation, email: user.email });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    await run(
      async () => {
        await services.api.me.changePassword({ ...(hasPassword ? { currentPassword: current } : {}), newPassword: next });
        replaceUser({ ...user, hasPassword: true });
        setCurrent("");
        setNext("");
        setConfirmation("");
        toast(text.done, "success");
      },
      (e) => (isApiError(e, "INVALID_CREDENTIALS") ? "Your current password is incorrect." : errorMessage(e)),
    );
  };

  return (
    <SettingsSection title={text.title} intro={text.intro} testId="password-section">
      <AuthForm onSubmit={submit}>
        {hasPassword && (
          <PasswordField
            label="Current password"
            autoComplete="current-password"
            data-testid="password-current"
            value={current}
            disabled={busy}
            onChange={(e) => setCurrent(e.target.value)}
          />
        )}
        <PasswordField
          label="New password"
          autoComplete="new-password"
          data-testid="password-new"
          value={next}
          disabled={busy}
          onChange={(e) => setNext(e.target.value)}
          footer={<PasswordRules failed={passwordRuleFailures(next, user.email)} testId="password-rules" />}
        />
        <PasswordField
          label="Confirm new password"
          autoComplete="new-password"
          data-testid="password-confirm"
          value={confirmation}
          disabled={busy}
          error={confirmationMismatch(next, confirmation) ? "Passwords don’t match" : undefined}
          onChange={(e) => setConfirmation(e.target.value)}
        />
        {error && (
          <Banner tone="danger" testId="password-error">
            {error}
          </Banner>
        )}
        <div>
          <Button type="submit" variant="primary" loading={busy} disabled={!ready} data-testid="password-save">
            {text.button}
          </Button>
        </div>
      </AuthForm>
    </SettingsSection>
  );
}
