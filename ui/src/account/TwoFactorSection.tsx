import { useState, type FormEvent } from "react";
import { useBridge } from "../platform/BridgeContext";
import type { TotpSetup, User } from "../shared/api/records";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { OtpInput } from "../shared/ui/OtpInput";
import { TextField } from "../shared/ui/TextField";
import { useToast } from "../shared/ui/Toast";
import { refreshUser } from "./accountActions";
import { isCodeComplete } from "./fieldRules";
import { AuthForm } from "./formParts";
import { isImageDataUrl, RECOVERY_CODES_FILE_NAME, recoveryCodesFile, secondFactorCode } from "./securityRules";
import { SettingsSection } from "./SettingsSection";
import { useFormAction } from "./useFormAction";
import { useServices } from "./useServices";

type Step =
  | { step: "idle" }
  | { step: "setup"; setup: TotpSetup }
  | { step: "codes"; codes: string[]; from: "enable" | "regenerate" }
  | { step: "disable" | "regenerate" };

function ErrorLine({ message }: { message: string | null }) {
  return message ? (
    <Banner tone="danger" testId="tfa-error">
      {message}
    </Banner>
  ) : null;
}

interface SetupStepProps {
  setup: TotpSetup;
  onEnabled: (codes: string[]) => void;
  onCancel: () => void;
}

function SetupStep({ setup, onEnabled, onCancel }: SetupStepProps) {
  const services = useServices();
  const [code, setCode] = useState("");
  const { busy, error, run } = useFormAction();

  const submit = async (typed: string) => {
    if (!isCodeComplete(typed)) return;
    await run(async () => {
      try {
        onEnabled((await services.api.me.totpEnable(typed)).recoveryCodes);
      } finally {
        setCode("");
      }
    });
  };

  return (
    <div className="vl-account-step" data-testid="tfa-setup">
      <p className="vl-account-note">
        Scan this QR code with your authenticator app (Google Authenticator, 1Password, Authy, …), or enter the key by hand. Then type the 6-digit code it
        shows.
      </p>
      <div className="vl-tfa-setup">
        {isImageDataUrl(setup.qrDataUrl) && (
          <img className="vl-tfa-qr" data-testid="tfa-qr" src={setup.qrDataUrl} alt="QR code for your authenticator app" width={160} height={160} />
        )}
        <div className="vl-tfa-key">
          <span className="vl-field-label">Setup key</span>
          <code className="vl-tfa-secret" data-testid="tfa-secret">
            {setup.secret}
          </code>
        </div>
      </div>
      <AuthForm
        onSubmit={(event) => {
          event.preventDefault();
          return submit(code);
        }}
      >
        <OtpInput testId="tfa-code" value={code} disabled={busy} onChange={setCode} onComplete={(typed) => void submit(typed)} />
        <ErrorLine message={error} />
        <div className="vl-account-buttons">
          <Button type="submit" variant="primary" loading={busy} disabled={!isCodeComplete(code)} data-testid="tfa-confirm">
            Turn on
          </Button>
          <Button variant="ghost" disabled={busy} data-testid="tfa-cancel" onClick={onCancel}>
            Cancel
          </Button>
        </div>
      </AuthForm>
    </div>
  );
}

/** The ten recovery codes with copy, save and the tick that unlocks "Done". */
export function RecoveryCodesStep({ codes, onDone }: { codes: readonly string[]; onDone: () => void }) {
  const bridge = useBridge();
  const { toast } = useToast();
  const [saved, setSaved] = useState(false);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(codes.join("\n"));
      toast("Recovery codes copied", "success");
    } catch {
      toast("Couldn’t copy. Select them and copy instead.", "danger");
    }
  };
  const save = async () => {
    try {
      if (await bridge.files.saveText(RECOVERY_CODES_FILE_NAME, recoveryCodesFile(codes), { secret: true })) toast("Recovery codes saved", "success");
    } catch {
      toast("Couldn't save the file", "danger");
    }
  };

  return (
    <div className="vl-account-step">
      <p className="vl-account-note">
        Keep these recovery codes somewhere safe. Each one signs you in once if you lose your authenticator app. They won&apos;t be shown again.
      </p>
      <ul className="vl-tfa-codes" data-testid="tfa-codes">
        {codes.map((code) => (
          <li key={code}>{code}</li>
        ))}
      </ul>
      <div className="vl-account-buttons">
        <Button data-testid="tfa-copy" onClick={() => void copy()}>
          Copy
        </Button>
        <Button data-testid="tfa-save" onClick={() => void save()}>
          Save to file
        </Button>
      </div>
      <label className="vl-account-check">
        <input type="checkbox" data-testid="tfa-saved" checked={saved} onChange={(e) => setSaved(e.target.checked)} />I saved my recovery codes
      </label>
      <div>
        <Button variant="primary" disabled={!saved} data-testid="tfa-done" onClick={onDone}>
          Done
        </Button>
      </div>
    </div>
  );
}

interface SecondFactorPromptProps {
  submitLabel: string;
  danger?: boolean;
  onSubmit: (code: string) => Promise<void>;
  onCancel: () => void;
}

/** Asks for an authenticator code or a recovery code before a change of two-factor. */
export function SecondFactorPrompt({ submitLabel, danger = false, onSubmit, onCancel }: SecondFactorPromptProps) {
  const [typed, setTyped] = useState("");
  const { busy, error, run } = useFormAction();
  const code = secondFactorCode(typed);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (code !== null) await run(() => onSubmit(code));
  };

  return (
    <AuthForm onSubmit={submit}>
      <TextField
        label="Authenticator code or recovery code"
        autoComplete="one-time-code"
        autoCapitalize="off"
        spellCheck={false}
        autoFocus
        data-testid="tfa-prompt-code"
        value={typed}
        disabled={busy}
        error={error ?? undefined}
        onChange={(e) => setTyped(e.target.value)}
      />
      <div className="vl-account-buttons">
        <Button type="submit" variant={danger ? "danger" : "primary"} loading={busy} disabled={code === null} data-testid="tfa-prompt-submit">
          {submitLabel}
        </Button>
        <Button variant="ghost" disabled={busy} data-testid="tfa-cancel" onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </AuthForm>
  );
}

export function TwoFactorSection({ user }: { user: User }) {
  const services = useServices();
  const { toast } = useToast();
  const [state, setState] = useState<Step>({ step: "idle" });
  const { busy: starting, error, run } = useFormAction();
  const on = user.mfa.totpEnabled;
  const idle = () => setState({ step: "idle" });

  const start = () => run(async () => setState({ step: "setup", setup: await services.api.me.totpSetup() }));

  const status = on
    ? "On · Signing in with a password also asks for a code from your authenticator app."
    : "Off · Add a code from an authenticator app to password sign-ins.";

  return (
    <SettingsSection title="Two-factor authentication" testId="tfa-section">
      <p className="vl-account-section-intro" data-testid="tfa-status" data-on={on}>
        {status}
      </p>
      {state.step === "idle" &&
        (on ? (
          <div className="vl-account-buttons">
            <Button data-testid="tfa-regenerate" onClick={() => setState({ step: "regenerate" })}>
              New recovery codes
            </Button>
            <Button variant="danger" data-testid="tfa-disable" onClick={() => setState({ step: "disable" })}>
              Turn off
            </Button>
          </div>
        ) : (
          <>
            <ErrorLine message={error} />
            <div>
              <Button variant="primary" loading={starting} data-testid="tfa-enable" onClick={() => void start()}>
                Turn on two-factor
              </Button>
            </div>
          </>
        ))}
      {state.step === "setup" && (
        <SetupStep
          setup={state.setup}
          onCancel={idle}
          onEnabled={(codes) => {
            setState({ step: "codes", codes, from: "enable" });
            void refreshUser(services);
          }}
        />
      )}
      {state.step === "codes" && (
        <RecoveryCodesStep
          codes={state.codes}
          onDone={() => {
            idle();
            toast(state.from === "enable" ? "Two-factor authentication is on" : "Recovery codes replaced", "success");
          }}
        />
      )}
      {state.step === "disable" && (
        <SecondFactorPrompt
          submitLabel="Turn off two-factor"
          danger
          onCancel={idle}
          onSubmit={async (code) => {
            await services.api.me.totpDisable(code);
            await refreshUser(services);
            idle();
            toast("Two-factor authentication is off", "success");
          }}
        />
      )}
      {state.step === "regenerate" && (
        <SecondFactorPrompt
          submitLabel="Replace recovery codes"
          onCancel={idle}
          onSubmit={async (code) => {
            const { recoveryCodes } = await services.api.me.regenerateRecoveryCodes(code);
            setState({ step: "codes", codes: recoveryCodes, from: "regenerate" });
          }}
        />
      )}
    </SettingsSection>
  );
}
