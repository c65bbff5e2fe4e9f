import { useState } from "react";
import { getServices } from "../../account/session";
import { keyRing } from "../../crypto/keyRing";
import { useBridge } from "../../platform/BridgeContext";
import { Banner } from "../../shared/ui/Banner";
import { Button } from "../../shared/ui/Button";
import { Dialog } from "../../shared/ui/Dialog";
import { PasswordField } from "../../shared/ui/PasswordField";
import { useToast } from "../../shared/ui/Toast";
import { useWorkbench } from "../context";
import { dialogActions, useDialogStore, type ExportTarget } from "../dialogs";
import { workspaceName } from "../workspaces";
import { buildExportFile, exportableItems, exportBaseName, type ExportFormat } from "../../transfer/exportFile";
import { counted, errorText } from "../../transfer/importDetection";

export const exportPassphraseMinLength = 8;
export const PASSPHRASE_TOO_SHORT = `Use at least ${exportPassphraseMinLength} characters.`;
export const PASSPHRASES_DIFFER = "The passphrases don’t match.";
/** The host's refusal of a text above what it saves (and what an import reads back). */
const HOST_TOO_LARGE = "File is too large";
export const EXPORT_TOO_LARGE = "The export is larger than 50 MB, more than can be saved.";
export const EXPORT_A_COLLECTION_AT_A_TIME = "Export one collection at a time.";

function saveFailure(failure: unknown, target: ExportTarget): string {
  if (failure !== HOST_TOO_LARGE) return errorText(failure);
  return target.kind === "workspace" ? `${EXPORT_TOO_LARGE} ${EXPORT_A_COLLECTION_AT_A_TIME}` : EXPORT_TOO_LARGE;
}

const TITLES: Record<ExportTarget["kind"], string> = {
  workspace: "Export workspace",
  environment: "Export environment",
  collection: "Export collection",
};

const FORMATS: { format: ExportFormat; label: string; note: string }[] = [
  { format: "postman", label: "Postman v2.1", note: "Opens in Postman. Scripts are converted to pm.*. Secret values are included as they are." },
  { format: "native", label: "Velloran", note: "Everything, exactly as it is here, for importing into Velloran." },
];

/** The first rule the passphrase fields break, or null. */
export function passphraseProblem(passphrase: string, confirmation: string): string | null {
  if (passphrase.length < exportPassphraseMinLength) return PASSPHRASE_TOO_SHORT;
  if (passphrase !== confirmation) return PASSPHRASES_DIFFER;
  return null;
}

/** The toast after a saved export: items that could not be decrypted are counted. */
export function exportedToast(skipped: number): { message: string; tone: "success" | "warning" } {
  if (skipped === 0) return { message: "Exported", tone: "success" };
  return { message: `Exported (${counted(skipped, "item")} that can’t be decrypted left out)`, tone: "warning" };
}

export function ExportDialog() {
  const target = useDialogStore((s) => s.exportTarget);
  if (!target) return null;
  // A new target starts the form afresh.
  return <ExportForm key={JSON.stringify(target)} target={target} />;
}

function ExportForm({ target }: { target: ExportTarget }) {
  const { store, workspace, appVersion } = useWorkbench();
  const bridge = useBridge();
  const { toast } = useToast();
  const [format, setFormat] = useState<ExportFormat>(target.kind === "workspace" ? "native" : "postman");
  const [encrypt, setEncrypt] = useState(false);
  const [passphrase, setPassphrase] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const name = workspaceName(workspace, keyRing);
  const baseName = exportBaseName(target, exportableItems(store.getSnapshot().items.values()).items, name);
  const encrypting = format === "native" && encrypt;

  const submit = async () => {
    if (encrypting) {
      const problem = passphraseProblem(passphrase, confirmation);
      if (problem) {
        setError(problem);
        return;
      }
    }
    setError(null);
    setBusy(true);
    try {
      const file = await buildExportFile({
        engine: store,
        target,
        format,
        appVersion,
        workspaceName: name,
        passphrase: encrypting ? passphrase : undefined,
        keyOps: { encryptExport: (plain, secret) => getServices().keyOps.encryptExport(plain, secret) },
      });
      if (await bridge.files.saveText(file.fileName, file.contents)) {
        const { message, tone } = exportedToast(file.skipped);
        toast(message, tone);
        dialogActions.close();
        return;
      }
    } catch (failure) {
      setError(saveFailure(failure, target));
    }
    setBusy(false);
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !busy && dialogActions.close()}
      title={TITLES[target.kind]}
      description={baseName}
      size="md"
      busy={busy}
      testId="export-dialog"
      className="vl-export-dialog"
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={dialogActions.close}>
            Cancel
          </Button>
          <Button variant="primary" loading={busy} data-testid="export-submit" onClick={() => void submit()}>
            Export…
          </Button>
        </>
      }
    >
      <div className="vl-export-body">
        {error && (
          <Banner tone="danger" testId="export-error">
            {error}
          </Banner>
        )}
        {target.kind !== "workspace" && (
          <div className="vl-export-formats" role="radiogroup" aria-label="Format">
            {FORMATS.map((choice) => (
              <label key={choice.format} className={`vl-export-format${format === choice.format ? " is-selected" : ""}`}>
                <input
                  type="radio"
                  name="export-format"
                  checked={format === choice.format}
                  data-testid={`export-format-${choice.format}`}
                  onChange={() => setFormat(choice.format)}
                />
                <span className="vl-export-format-label">{choice.label}</span>
                <span className="vl-export-format-note">{choice.note}</span>
              </label>
            ))}
          </div>
        )}
        {format === "native" && (
          <label className="vl-export-encrypt">
            <input type="checkbox" checked={encrypt} data-testid="export-encrypt" onChange={(event) => setEncrypt(event.target.checked)} />
            <span>Encrypt with a passphrase</span>
          </label>
        )}
        {encrypting ? (
          <div className="vl-export-passphrases">
            <PasswordField
              label="Passphrase"
              hint="Needed to import the file. It isn’t stored anywhere and can’t be recovered."
              value={passphrase}
              autoComplete="new-password"
              data-testid="export-passphrase"
              onChange={(event) => setPassphrase(event.target.value)}
            />
            <PasswordField
              label="Confirm passphrase"
              value={confirmation}
              autoComplete="new-password"
              data-testid="export-passphrase-confirm"
              onChange={(event) => setConfirmation(event.target.value)}
            />
          </div>
        ) : (
          <p className="vl-export-note">The file isn’t encrypted: anyone who has it can read its URLs, headers and variables.</p>
        )}
      </div>
    </Dialog>
  );
}
