import { useState, type ChangeEvent, type CSSProperties, type FormEvent } from "react";
import { Check, X } from "lucide-react";
import { useBridge } from "../platform/BridgeContext";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { PasswordField } from "../shared/ui/PasswordField";
import { Spinner } from "../shared/ui/Spinner";
import { TextField } from "../shared/ui/TextField";
import { useToast } from "../shared/ui/Toast";
import {
  confirmWordMatches,
  encryptionText as T,
  PASSPHRASE_MAX,
  passphraseAcceptable,
  passphraseRules,
  RECOVERY_KEY_FILE_NAME,
  recoveryConfirmWords,
  recoveryKeyFile,
} from "./encryptionText";
import { AuthForm } from "./formParts";

const ruleListStyle: CSSProperties = { listStyle: "none", margin: "var(--vl-space-4) 0 0", padding: 0, fontSize: "var(--vl-font-size-sm)" };
const ruleStyle = (met: boolean): CSSProperties => ({
  display: "flex",
  alignItems: "center",
  gap: "var(--vl-space-4)",
  color: met ? "var(--vl-color-status-success)" : "var(--vl-color-text-muted)",
});
const wordListStyle: CSSProperties = {
  display: "grid",
  gridTemplateColumns: "repeat(3, 1fr)",
  gap: "var(--vl-space-4) var(--vl-space-12)",
  margin: 0,
  padding: 0,
  listStyle: "none",
  fontFamily: "var(--vl-font-family-mono)",
  fontSize: "var(--vl-font-size-sm)",
};

/** Keeps a typed passphrase within its limit, so longer text cannot be typed or pasted. */
export const passphraseInput = (set: (value: string) => void) => (e: ChangeEvent<HTMLInputElement>) =>
  set(e.target.value.slice(0, PASSPHRASE_MAX));

export interface PassphraseFieldsProps {
  passphrase: string;
  confirmation: string;
  onPassphrase: (value: string) => void;
  onConfirmation: (value: string) => void;
  /** The account password for the `differs` rule, when it is known. */
  accountPassword?: string | null;
  testId: string;
  labels?: { passphrase: string; confirm: string };
  autoFocus?: boolean;
  disabled?: boolean;
}

/** A new passphrase and its confirmation, with the rule list under the confirmation. */
export function PassphraseFields({
  passphrase,
  confirmation,
  onPassphrase,
  onConfirmation,
  accountPassword = null,
  testId,
  labels = { passphrase: T.setup.passphrase, confirm: T.setup.confirm },
  autoFocus,
  disabled,
}: PassphraseFieldsProps) {
  const rules = passphraseRules(passphrase, confirmation, accountPassword);
  return (
    <>
      <PasswordField
        label={labels.passphrase}
        autoComplete="new-password"
        maxLength={PASSPHRASE_MAX}
        autoFocus={autoFocus}
        disabled={disabled}
        data-testid={testId}
        value={passphrase}
        onChange={passphraseInput(onPassphrase)}
      />
      <PasswordField
        label={labels.confirm}
        autoComplete="new-password"
        maxLength={PASSPHRASE_MAX}
        disabled={disabled}
        data-testid={`${testId}-confirm`}
        value={confirmation}
        onChange={passphraseInput(onConfirmation)}
        footer={
          <ul data-testid={`${testId}-rules`} style={ruleListStyle}>
            {rules.map((rule) => (
              <li key={rule.id} data-rule={rule.id} data-met={rule.met} style={ruleStyle(rule.met)}>
                {rule.met ? <Check size={12} aria-hidden="true" /> : <X size={12} aria-hidden="true" />}
                {rule.label}
              </li>
            ))}
          </ul>
        }
      />
    </>
  );
}

export interface NewPassphraseFormProps {
  testId: string;
  submitTestId: string;
  errorTestId: string;
  submitLabel: string;
  busy: boolean;
  error: string | null;
  accountPassword?: string | null;
  onSubmit: (passphrase: string) => Promise<void> | void;
}

/** A new passphrase with its rules, the busy note, the failure banner and the submit button. */
export function NewPassphraseForm({ testId, submitTestId, errorTestId, submitLabel, busy, error, accountPassword = null, onSubmit }: NewPassphraseFormProps) {
  const [passphrase, setPassphrase] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const acceptable = passphraseAcceptable(passphrase, confirmation, accountPassword);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (acceptable && !busy) await onSubmit(passphrase);
  };
  return (
    <AuthForm onSubmit={submit}>
      <PassphraseFields
        testId={testId}
        autoFocus
        disabled={busy}
        passphrase={passphrase}
        confirmation={confirmation}
        onPassphrase={setPassphrase}
        onConfirmation={setConfirmation}
        accountPassword={accountPassword}
      />
      {busy && <KeyBusyNote />}
      {error && (
        <Banner tone="danger" testId={errorTestId}>
          {error}
        </Banner>
      )}
      <Button type="submit" variant="primary" block loading={busy} disabled={!acceptable} data-testid={submitTestId}>
        {submitLabel}
      </Button>
    </AuthForm>
  );
}

export function KeyBusyNote({ testId = "enc-busy" }: { testId?: string }) {
  return (
    <div role="status" data-testid={testId} style={{ display: "flex", alignItems: "center", gap: "var(--vl-space-8)" }}>
      <Spinner size={14} />
      {T.setup.securing}
    </div>
  );
}

/** The 24 words with copy, save and the acknowledgement that unlocks "Continue". */
export function RecoveryWordsStep({ words, onContinue }: { words: readonly string[]; onContinue: () => void }) {
  const bridge = useBridge();
  const { toast } = useToast();
  const [acknowledged, setAcknowledged] = useState(false);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(words.join(" "));
      toast(T.recovery.copied, "success");
    } catch {
      toast(T.recovery.copyFailed, "danger");
    }
  };
  const save = async () => {
    try {
      if (await bridge.files.saveText(RECOVERY_KEY_FILE_NAME, recoveryKeyFile(words), { secret: true })) toast(T.recovery.saved, "success");
    } catch {
      toast(T.recovery.saveFailed, "danger");
    }
  };

  return (
    <>
      <Banner tone="danger">{T.recovery.warning}</Banner>
      <ol data-testid="enc-recovery-words" style={wordListStyle}>
        {words.map((word, i) => (
          <li key={i} data-testid={`enc-recovery-word-${i + 1}`}>
            <span style={{ color: "var(--vl-color-text-muted)" }}>{String(i + 1).padStart(2, "\u00a0")}.</span> {word}
          </li>
        ))}
      </ol>
      <div style={{ display: "flex", gap: "var(--vl-space-8)" }}>
        <Button data-testid="enc-recovery-copy" onClick={() => void copy()}>
          {T.recovery.copy}
        </Button>
        <Button data-testid="enc-recovery-save" onClick={() => void save()}>
          {T.recovery.save}
        </Button>
      </div>
      <label style={{ display: "flex", alignItems: "center", gap: "var(--vl-space-8)", fontSize: "var(--vl-font-size-sm)" }}>
        <input type="checkbox" data-testid="enc-recovery-ack" checked={acknowledged} onChange={(e) => setAcknowledged(e.target.checked)} />
        {T.recovery.ack}
      </label>
      <Button variant="primary" block data-testid="enc-recovery-continue" disabled={!acknowledged} onClick={onContinue}>
        {T.recovery.continue}
      </Button>
    </>
  );
}

export interface ConfirmWordsStepProps {
  words: readonly string[];
  submitLabel: string;
  busy: boolean;
  error: string | null;
  onConfirmed: () => void;
}

/** Asks for three of the words; each one that does not match says so after submit. */
export function ConfirmWordsStep({ words, submitLabel, busy, error, onConfirmed }: ConfirmWordsStepProps) {
  const asked = recoveryConfirmWords(words);
  const [typed, setTyped] = useState<Record<number, string>>({});
  const [checked, setChecked] = useState(false);
  const complete = asked.every(({ n }) => (typed[n] ?? "") !== "");

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!complete || busy) return;
    setChecked(true);
    if (asked.every(({ n, word }) => confirmWordMatches(typed[n] ?? "", word))) onConfirmed();
  };

  return (
    <AuthForm onSubmit={submit}>
      {asked.map(({ n, word }, i) => (
        <TextField
          key={n}
          autoFocus={i === 0}
          label={T.confirm.word(n)}
          autoComplete="off"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          disabled={busy}
          data-testid={`enc-confirm-${n}`}
          value={typed[n] ?? ""}
          error={checked && !confirmWordMatches(typed[n] ?? "", word) ? T.confirm.mismatch : undefined}
          onChange={(e) => {
            setChecked(false);
            setTyped((t) => ({ ...t, [n]: e.target.value }));
          }}
        />
      ))}
      {busy && <KeyBusyNote />}
      {error && (
        <Banner tone="danger" testId="enc-error">
          {error}
        </Banner>
      )}
      <Button type="submit" variant="primary" block loading={busy} disabled={!complete} data-testid="enc-finish">
        {submitLabel}
      </Button>
    </AuthForm>
  );
}
