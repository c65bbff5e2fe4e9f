import { useState, type FormEvent } from "react";
import { isApiError } from "../shared/api/apiError";
import type { User } from "../shared/api/records";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { Dialog } from "../shared/ui/Dialog";
import { OtpInput } from "../shared/ui/OtpInput";
import { PasswordField } from "../shared/ui/PasswordField";
import { TextField } from "../shared/ui/TextField";
import { useToast } from "../shared/ui/Toast";
import { deleteAccount } from "./accountActions";
import { errorMessage } from "./errorMessage";
import { AuthForm } from "./formParts";
import { deleteReady } from "./securityRules";
import { SettingsSection } from "./SettingsSection";
import { useFormAction } from "./useFormAction";
import { useServices } from "./useServices";

function refusal(error: unknown, byPassword: boolean): string {
  if (isApiError(error, "FORBIDDEN") && error.details.reason === "owns_shared_workspaces")
    return "You own workspaces that other people use. Transfer their ownership or remove the other members first.";
  if (isApiError(error, "INVALID_CREDENTIALS")) return byPassword ? "Your password is incorrect." : "That code is incorrect.";
  return errorMessage(error);
}

export interface DeleteAccountSectionProps {
  user: User;
  /** Called once the account is gone and this device signed out: closes the settings. */
  onDeleted: () => void;
}

export function DeleteAccountSection({ user, onDeleted }: DeleteAccountSectionProps) {
  const services = useServices();
  const { toast } = useToast();
  const [open, setOpen] = useState(false);
  const [confirmText, setConfirmText] = useState("");
  const [password, setPassword] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const [code, setCode] = useState("");
  // The deletion and the code request, each with its own spinner, share the dialog's one banner.
  const deletion = useFormAction();
  const codeRequest = useFormAction();
  const busy = deletion.busy;
  const error = deletion.error ?? codeRequest.error;
  const { hasPassword } = user;
  const ready = deleteReady({ confirmText, hasPassword, password, code });

  const openDialog = () => {
    setConfirmText("");
    setPassword("");
    setCode("");
    setCodeSent(false);
    deletion.setError(null);
    codeRequest.setError(null);
    setOpen(true);
  };

  const sendCode = () =>
    codeRequest.run(async () => {
      deletion.setError(null);
      await services.api.me.sendDeleteCode();
      setCodeSent(true);
    });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    codeRequest.setError(null);
    await deletion.run(
      async () => {
        await deleteAccount(services, hasPassword ? { password } : { code });
        setOpen(false);
        onDeleted();
        toast("Your account was deleted", "success");
      },
      (e) => refusal(e, hasPassword),
    );
  };

  return (
    <SettingsSection
      title="Delete account"
      intro="Permanently deletes your account, your workspaces that nobody else uses, and everything in them. This can’t be undone."
      testId="delete-account-section"
      danger
    >
      <div>
        <Button variant="danger" data-testid="delete-account-open" onClick={openDialog}>
          Delete account…
        </Button>
      </div>
      <Dialog
        open={open}
        onOpenChange={setOpen}
        busy={busy}
        title="Delete your account?"
        description="Type DELETE to confirm."
        testId="delete-account-dialog"
      >
        <AuthForm onSubmit={submit}>
          <TextField
            label="Confirm"
            autoComplete="off"
            autoCapitalize="off"
            spellCheck={false}
            data-testid="delete-account-confirm-text"
            value={confirmText}
            disabled={busy}
            onChange={(e) => setConfirmText(e.target.value)}
          />
          {hasPassword ? (
            <PasswordField
              label="Password"
              autoComplete="current-password"
              data-testid="delete-account-password"
              value={password}
              disabled={busy}
              onChange={(e) => setPassword(e.target.value)}
            />
          ) : codeSent ? (
            <OtpInput testId="delete-account-code" value={code} disabled={busy} autoFocus={false} onChange={setCode} />
          ) : (
            <div>
              <Button loading={codeRequest.busy} data-testid="delete-account-send-code" onClick={() => void sendCode()}>
                Email me a code
              </Button>
            </div>
          )}
          {error && (
            <Banner tone="danger" testId="delete-account-error">
              {error}
            </Banner>
          )}
          <div className="vl-account-buttons vl-account-buttons-end">
            <Button variant="secondary" disabled={busy} onClick={() => setOpen(false)}>
              Cancel
            </Button>
            <Button type="submit" variant="danger" loading={busy} disabled={!ready} data-testid="delete-account-confirm">
              Delete account
            </Button>
          </div>
        </AuthForm>
      </Dialog>
    </SettingsSection>
  );
}
