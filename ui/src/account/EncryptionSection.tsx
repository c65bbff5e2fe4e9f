import { useState, type FormEvent } from "react";
import { WrongPassphraseError } from "../crypto/errors";
import { Button } from "../shared/ui/Button";
import { PasswordField } from "../shared/ui/PasswordField";
import { useToast } from "../shared/ui/Toast";
import { changePassphrase, saveNewRecoveryKey, startRecoveryKeyRegeneration, type RecoveryRegeneration } from "./encryption";
import { ConfirmWordsStep, KeyBusyNote, PassphraseFields, passphraseInput, RecoveryWordsStep } from "./encryptionParts";
import { encryptionText as T, passphraseAcceptable } from "./encryptionText";
import { errorMessage } from "./errorMessage";
import { AuthForm } from "./formParts";

const sectionTitle = { margin: 0, fontSize: "var(--vl-font-size-md)", fontWeight: "var(--vl-font-weight-semibold)" } as const;
const introStyle = { margin: 0, color: "var(--vl-color-text-secondary)", fontSize: "var(--vl-font-size-sm)" } as const;
const sectionStyle = { display: "flex", flexDirection: "column", gap: "var(--vl-space-12)", maxWidth: 420 } as const;

interface CurrentPassphraseFieldProps {
  testId: string;
  busy: boolean;
  value: string;
  error: string | null;
  onValue: (value: string) => void;
}

function CurrentPassphraseField({ testId, busy, value, error, onValue }: CurrentPassphraseFieldProps) {
  return (
    <PasswordField
      label={T.security.current}
      autoComplete="current-password"
      disabled={busy}
      data-testid={testId}
      value={value}
      error={error ?? undefined}
      onChange={passphraseInput(onValue)}
    />
  );
}

function ChangePassphrase() {
  const { toast } = useToast();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [currentError, setCurrentError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const enabled = current !== "" && passphraseAcceptable(next, confirmation, null) && next !== current;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!enabled || busy) return;
    setBusy(true);
    setCurrentError(null);
    try {
      await changePassphrase(current, next);
      toast(T.security.changed, "success");
      setCurrent("");
      setNext("");
      setConfirmation("");
    } catch (e) {
      if (e instanceof WrongPassphraseError) setCurrentError(T.unlock.wrong);
      else toast(errorMessage(e), "danger");
    } finally {
      setBusy(false);
    }
  };

  return (
    <section style={sectionStyle}>
      <h3 style={sectionTitle}>{T.security.changeTitle}</h3>
      <p style={introStyle}>{T.security.changeIntro}</p>
      <AuthForm onSubmit={submit}>
        <CurrentPassphraseField
          testId="security-current"
          busy={busy}
          value={current}
          error={currentError}
          onValue={(value) => {
            setCurrent(value);
            setCurrentError(null);
          }}
        />
        <PassphraseFields
          testId="security-new"
          labels={{ passphrase: T.security.next, confirm: T.security.confirm }}
          disabled={busy}
          passphrase={next}
          confirmation={confirmation}
          onPassphrase={setNext}
          onConfirmation={setConfirmation}
        />
        {busy && <KeyBusyNote />}
        <Button type="submit" variant="primary" loading={busy} disabled={!enabled} data-testid="security-change">
          {T.security.change}
        </Button>
      </AuthForm>
    </section>
  );
}

type Regeneration = { state: "idle" } | { state: "words" | "confirm"; started: RecoveryRegeneration };

function RegenerateRecoveryKey() {
  const { toast } = useToast();
  const [stage, setStage] = useState<Regeneration>({ state: "idle" });
  const [passphrase, setPassphrase] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const start = async (event: FormEvent) => {
    event.preventDefault();
    if (passphrase === "" || busy) return;
    setBusy(true);
    setError(null);
    try {
      const started = await startRecoveryKeyRegeneration(passphrase);
      setPassphrase("");
      setStage({ state: "words", started });
    } catch (e) {
      setError(e instanceof WrongPassphraseError ? T.unlock.wrong : errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const save = async (started: RecoveryRegeneration) => {
    setBusy(true);
    setError(null);
    try {
      await saveNewRecoveryKey(started.body);
      toast(T.security.regenDone, "success");
      setStage({ state: "idle" });
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const cancel = () => {
    setError(null);
    setStage({ state: "idle" });
  };

  return (
    <section style={sectionStyle} data-testid="security-regen">
      <h3 style={sectionTitle}>{T.security.regenTitle}</h3>
      {stage.state === "idle" && (
        <>
          <p style={introStyle}>{T.security.regenIntro}</p>
          <AuthForm onSubmit={start}>
            <CurrentPassphraseField
              testId="security-regen-current"
              busy={busy}
              value={passphrase}
              error={error}
              onValue={(value) => {
                setPassphrase(value);
                setError(null);
              }}
            />
            {busy && <KeyBusyNote />}
            <Button type="submit" variant="primary" loading={busy} disabled={passphrase === ""} data-testid="security-regen-start">
              {T.security.regen}
            </Button>
          </AuthForm>
        </>
      )}
      {stage.state === "words" && <RecoveryWordsStep words={stage.started.words} onContinue={() => setStage({ ...stage, state: "confirm" })} />}
      {stage.state === "confirm" && (
        <ConfirmWordsStep
          words={stage.started.words}
          submitLabel={T.security.regen}
          busy={busy}
          error={error}
          onConfirmed={() => void save(stage.started)}
        />
      )}
      {stage.state !== "idle" && (
        <Button variant="ghost" disabled={busy} data-testid="security-regen-cancel" onClick={cancel}>
          {T.security.cancel}
        </Button>
      )}
    </section>
  );
}

/** The settings page "Encryption": change the passphrase, replace the Recovery Key. */
export function EncryptionSection() {
  return (
    <div className="vl-settings-page">
      <h2 className="vl-settings-heading">{T.security.title}</h2>
      <ChangePassphrase />
      <RegenerateRecoveryKey />
    </div>
  );
}
