import { Button } from "../../shared/ui/Button";
import { Dialog } from "../../shared/ui/Dialog";
import { ShownName } from "../../shared/ui/ShownName";

export interface UnsavedChangesDialogProps {
  /** The name of the tab being closed; null while the dialog is closed. */
  name: string | null;
  onDiscard: () => void;
  onCancel: () => void;
  onSave: () => void;
}

export function UnsavedChangesDialog({ name, onDiscard, onCancel, onSave }: UnsavedChangesDialogProps) {
  return (
    <Dialog
      open={name !== null}
      onOpenChange={(open) => !open && onCancel()}
      title="Unsaved changes"
      testId="tab-unsaved-dialog"
      footer={
        <>
          <Button variant="ghost" data-testid="tab-unsaved-discard" onClick={onDiscard}>
            Don't save
          </Button>
          <Button variant="secondary" data-testid="tab-unsaved-cancel" onClick={onCancel}>
            Cancel
          </Button>
          <Button variant="primary" data-testid="tab-unsaved-save" onClick={onSave}>
            Save
          </Button>
        </>
      }
    >
      Do you want to save changes to “<ShownName name={name ?? ""} />”?
    </Dialog>
  );
}
