import { useState, type FormEvent } from "react";
import { errorMessage } from "../../account/errorMessage";
import { Banner } from "../../shared/ui/Banner";
import { Button } from "../../shared/ui/Button";
import { Dialog } from "../../shared/ui/Dialog";
import { TextField } from "../../shared/ui/TextField";
import { WORKSPACE_NAME_MAX } from "../workspaces";

export interface NameDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  submitLabel: string;
  /** Test ids are this followed by "-dialog", "-name" and "-submit". */
  testPrefix: string;
  initialName: string;
  /** Does the work; a failure shows in the dialog, which stays open. */
  onSubmit: (name: string) => Promise<void>;
}

/** The small dialog that names a workspace, for creating one and for renaming; each opening starts afresh. */
export function NameDialog(props: NameDialogProps) {
  return props.open ? <OpenNameDialog {...props} /> : null;
}

function OpenNameDialog({ open, onOpenChange, title, submitLabel, testPrefix, initialName, onSubmit }: NameDialogProps) {
  const [name, setName] = useState(initialName);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const blank = name.trim() === "";
  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (blank || busy) return;
    setBusy(true);
    setError(null);
    try {
      await onSubmit(name);
      onOpenChange(false);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={title}
      busy={busy}
      testId={`${testPrefix}-dialog`}
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="primary" loading={busy} disabled={blank} data-testid={`${testPrefix}-submit`} onClick={() => void submit()}>
            {submitLabel}
          </Button>
        </>
      }
    >
      <form noValidate onSubmit={(e) => void submit(e)} className="vl-dialog-form">
        <TextField
          label="Name"
          autoFocus
          maxLength={WORKSPACE_NAME_MAX}
          disabled={busy}
          data-testid={`${testPrefix}-name`}
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        {error && (
          <Banner tone="danger" testId={`${testPrefix}-error`}>
            {error}
          </Banner>
        )}
      </form>
    </Dialog>
  );
}
