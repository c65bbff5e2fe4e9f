import { useEffect, useRef, useState, type ClipboardEvent, type FormEvent, type KeyboardEvent } from "react";
import { InvalidRecoveryKeyError } from "../crypto/errors";
import { isRecoveryWord } from "../crypto/userKeys";
import { Banner } from "../shared/ui/Banner";
import { Button } from "../shared/ui/Button";
import { AuthCard, AuthFooter } from "./AuthCard";
import { AuthLayout } from "./AuthLayout";
import { dropUnstoredKey, recoverWithWords, setPassphraseAfterRecovery, type RecoveryResult } from "./encryption";
import { KeyBusyNote, NewPassphraseForm } from "./encryptionParts";
import { encryptionText as T, pasteRecoveryWords, RECOVERY_BOXES, recoveryBoxText } from "./encryptionText";
import { errorMessage } from "./errorMessage";
import { AuthForm } from "./formParts";
import { RouteLink } from "./links";

const emptyBoxes = () => Array.from({ length: RECOVERY_BOXES }, () => "");

/**
 * The 24 word boxes; a paste of several words spreads over the boxes, and a space or Enter
 * after a word moves on to the next box (Enter in the last box sends the form).
 */
function RecoveryWordBoxes({ boxes, onBoxes, disabled }: { boxes: string[]; onBoxes: (boxes: string[]) => void; disabled: boolean }) {
  const inputs = useRef<(HTMLInputElement | null)[]>([]);
  const onKeyDown = (index: number) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing || (event.key !== " " && event.key !== "Enter")) return;
    const last = index === boxes.length - 1;
    if (event.key === "Enter" && last) return;
    event.preventDefault();
    if (last || boxes[index] === "") return;
    inputs.current[index + 1]?.focus();
    inputs.current[index + 1]?.select();
  };
  const onPaste = (index: number) => (event: ClipboardEvent<HTMLInputElement>) => {
    const filled = pasteRecoveryWords(boxes, index, event.clipboardData.getData("text"));
    if (!filled) return;
    event.preventDefault();
    onBoxes(filled.boxes);
    inputs.current[filled.focus]?.focus();
  };
  return (
    <div style={{ display: "grid", gridTemplateColumns: "repeat(3, 1fr)", gap: "var(--vl-space-8)" }}>
      {boxes.map((text, i) => {
        const invalid = text !== "" && !isRecoveryWord(text);
        return (
          <label key={i} style={{ display: "flex", alignItems: "center", gap: "var(--vl-space-4)", fontSize: "var(--vl-font-size-sm)" }}>
            <span style={{ minWidth: "2ch", textAlign: "right", color: "var(--vl-color-text-muted)" }}>{i + 1}</span>
            <span className={invalid ? "vl-input vl-input-invalid" : "vl-input"} style={{ flex: 1, minWidth: 0 }}>
              <input
                ref={(el) => {
                  inputs.current[i] = el;
                }}
                aria-label={`Word ${i + 1}`}
                aria-invalid={invalid || undefined}
                autoComplete="off"
                autoCapitalize="off"
                autoCorrect="off"
                spellCheck={false}
                disabled={disabled}
                data-testid={`recover-word-${i + 1}`}
                value={text}
                onPaste={onPaste(i)}
                onKeyDown={onKeyDown(i)}
                onChange={(e) => onBoxes(boxes.map((b, j) => (j === i ? recoveryBoxText(e.target.value) : b)))}
                style={{ width: "100%" }}
              />
            </span>
          </label>
        );
      })}
    </div>
  );
}

export function RecoverScreen() {
  const [boxes, setBoxes] = useState(emptyBoxes);
  const [recovered, setRecovered] = useState<RecoveryResult | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // A key opened here and never stored goes with the screen.
  const opened = useRef<RecoveryResult | null>(null);
  useEffect(() => () => dropUnstoredKey(opened.current?.privateKey), []);

  const recover = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || boxes.some((b) => b === "")) return;
    setBusy(true);
    setError(null);
    try {
      const result = await recoverWithWords(boxes);
      opened.current = result;
      setRecovered(result);
      setBoxes(emptyBoxes());
    } catch (e) {
      setError(e instanceof InvalidRecoveryKeyError ? T.recover.invalid : errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const save = async (passphrase: string) => {
    if (!recovered) return;
    setBusy(true);
    setError(null);
    try {
      await setPassphraseAfterRecovery(recovered, passphrase);
      // Unlocked now: this screen's guard moves on to /home. Navigating here as well would go
      // there a second time, after the home route may already have moved on.
    } catch (e) {
      setError(errorMessage(e));
      setBusy(false);
    }
  };

  const banner = error && (
    <Banner tone="danger" testId="recover-error">
      {error}
    </Banner>
  );

  return (
    <AuthLayout testId="encryption-recover">
      {!recovered ? (
        <AuthCard title={T.recover.title} subtitle={T.recover.intro}>
          <AuthForm onSubmit={recover}>
            <RecoveryWordBoxes boxes={boxes} onBoxes={setBoxes} disabled={busy} />
            {busy && <KeyBusyNote />}
            {banner}
            <Button type="submit" variant="primary" block loading={busy} disabled={boxes.some((b) => b === "")} data-testid="recover-continue">
              {T.recover.continue}
            </Button>
          </AuthForm>
          <AuthFooter>
            <RouteLink to="/encryption/unlock" testId="recover-back">
              {T.recover.back}
            </RouteLink>
          </AuthFooter>
        </AuthCard>
      ) : (
        <AuthCard title={T.recover.newTitle} subtitle={T.recover.newIntro}>
          <NewPassphraseForm
            testId="recover-passphrase"
            submitTestId="recover-finish"
            errorTestId="recover-error"
            submitLabel={T.recover.finish}
            busy={busy}
            error={error}
            onSubmit={save}
          />
        </AuthCard>
      )}
    </AuthLayout>
  );
}
