import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import type { GeneratedUserKeys } from "../crypto/keyOps";
import { isApiError } from "../shared/api/apiError";
import { Button } from "../shared/ui/Button";
import { useToast } from "../shared/ui/Toast";
import { AuthCard } from "./AuthCard";
import { AuthLayout } from "./AuthLayout";
import { completeEncryptionSetup, dropUnstoredKey } from "./encryption";
import { ConfirmWordsStep, NewPassphraseForm, RecoveryWordsStep } from "./encryptionParts";
import { encryptionText as T } from "./encryptionText";
import { errorMessage } from "./errorMessage";
import { getServices, signOut } from "./session";
import { rememberedPassword, useSessionStore } from "./sessionStore";

/** Signs out and goes to the sign-in screen; used by every encryption screen. */
export function useSignOutToSignIn() {
  const navigate = useNavigate();
  return () => void signOut().then(() => navigate("/sign-in", { replace: true }));
}

type Step = "passphrase" | "words" | "confirm";

export function EncryptionSetupScreen() {
  const { toast } = useToast();
  const toSignIn = useSignOutToSignIn();
  const userId = useSessionStore((s) => s.user?.id ?? "");
  const [accountPassword] = useState(() => rememberedPassword.get());
  const [step, setStep] = useState<Step>("passphrase");
  const [generated, setGenerated] = useState<GeneratedUserKeys | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // Keys that were never stored go with the screen.
  const unsent = useRef<GeneratedUserKeys | null>(null);
  useEffect(() => () => dropUnstoredKey(unsent.current?.privateKey), []);

  const generate = async (passphrase: string) => {
    setBusy(true);
    setError(null);
    try {
      const keys = await getServices().keyOps.generate(userId, passphrase);
      unsent.current = keys;
      setGenerated(keys);
      setStep("words");
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const finish = async () => {
    if (!generated) return;
    setBusy(true);
    setError(null);
    try {
      await completeEncryptionSetup(generated);
      // Unlocked now: this screen's guard moves on to /home. Navigating here as well would go
      // there a second time, after the home route may already have moved on.
    } catch (e) {
      setBusy(false);
      setError(errorMessage(e));
      if (isApiError(e, "KEYS_ALREADY_SET_UP")) {
        // The unlock screen takes over; the reason goes with the user there.
        toast(errorMessage(e), "danger");
        useSessionStore.setState({ encryption: "locked" });
      }
    }
  };

  const signOutButton = (
    <Button variant="ghost" size="sm" data-testid="enc-signout" onClick={toSignIn}>
      Sign out
    </Button>
  );

  return (
    <AuthLayout testId="encryption-setup" topRight={signOutButton}>
      {step === "passphrase" && (
        <AuthCard title={T.setup.title} subtitle={T.setup.intro}>
          <NewPassphraseForm
            testId="enc-passphrase"
            submitTestId="enc-continue"
            errorTestId="enc-error"
            submitLabel={T.setup.continue}
            busy={busy}
            error={error}
            accountPassword={accountPassword}
            onSubmit={generate}
          />
        </AuthCard>
      )}
      {step === "words" && generated && (
        <AuthCard title={T.recovery.title}>
          <RecoveryWordsStep words={generated.recoveryWords} onContinue={() => setStep("confirm")} />
        </AuthCard>
      )}
      {step === "confirm" && generated && (
        <AuthCard title={T.confirm.title} subtitle={T.confirm.intro}>
          <ConfirmWordsStep words={generated.recoveryWords} submitLabel={T.confirm.finish} busy={busy} error={error} onConfirmed={() => void finish()} />
        </AuthCard>
      )}
    </AuthLayout>
  );
}
