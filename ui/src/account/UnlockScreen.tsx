import { useState, type FormEvent } from "react";
import { WrongPassphraseError } from "../crypto/errors";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { PasswordField } from "../shared/ui/PasswordField";
import { AuthCard, AuthFooter } from "./AuthCard";
import { AuthLayout } from "./AuthLayout";
import { useSignOutToSignIn } from "./EncryptionSetupScreen";
import { unlockWithPassphrase } from "./encryption";
import { KeyBusyNote, passphraseInput } from "./encryptionParts";
import { encryptionText as T } from "./encryptionText";
import { errorMessage } from "./errorMessage";
import { AuthForm } from "./formParts";
import { LinkButton, RouteLink } from "./links";

export function UnlockScreen() {
  const toSignIn = useSignOutToSignIn();
  const [passphrase, setPassphrase] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || passphrase === "") return;
    setBusy(true);
    setError(null);
    try {
      await unlockWithPassphrase(passphrase);
      // Unlocked now: this screen's guard moves on to /home. Navigating here as well would go
      // there a second time, after the home route may already have moved on.
    } catch (e) {
      setError(e instanceof WrongPassphraseError ? T.unlock.wrong : errorMessage(e));
      setPassphrase("");
      setBusy(false);
    }
  };

  return (
    <AuthLayout testId="encryption-unlock">
      <AuthCard title={T.unlock.title} subtitle={T.unlock.intro}>
        <AuthForm onSubmit={submit}>
          <PasswordField
            label={T.unlock.passphrase}
            autoComplete="current-password"
            autoFocus
            disabled={busy}
            data-testid="unlock-passphrase"
            value={passphrase}
            onChange={passphraseInput(setPassphrase)}
          />
          {busy && <KeyBusyNote />}
          {error && (
            <Banner tone="danger" testId="unlock-error">
              {error}
            </Banner>
          )}
          <Button type="submit" variant="primary" block loading={busy} disabled={passphrase === ""} data-testid="unlock-submit">
            {T.unlock.submit}
          </Button>
        </AuthForm>
        <AuthFooter>
          <RouteLink to="/encryption/recover" testId="unlock-use-recovery">
            {T.unlock.useRecovery}
          </RouteLink>
          <span aria-hidden="true">·</span>
          <LinkButton data-testid="unlock-signout" onClick={toSignIn}>
            {T.unlock.signOut}
          </LinkButton>
        </AuthFooter>
      </AuthCard>
    </AuthLayout>
  );
}
