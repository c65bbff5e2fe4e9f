// Pieces the request and example editors share: the name that turns into a field, and Save with
// its spinner.
import { useState } from "react";
import { Button } from "../../shared/ui/Button";
import { InlineNameInput } from "../../shared/ui/InlineNameInput";
import { useStoreValue } from "../useStoreSnapshot";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { ShownName, visibleName } from "../../shared/ui/ShownName";

export function EditableName({
  name,
  onCommit,
  disabled,
  testId,
}: {
  name: string;
  onCommit: (name: string) => void;
  disabled: boolean;
  testId: string;
}) {
  const [editing, setEditing] = useState(false);
  if (editing)
    return (
      <InlineNameInput
        initial={name}
        testId={`${testId}-input`}
        className="vl-inline-name vl-editor-name-input"
        onCommit={(next) => {
          setEditing(false);
          onCommit(next);
        }}
        onCancel={() => setEditing(false)}
      />
    );
  return (
    <button type="button" className="vl-editor-name" disabled={disabled} onClick={() => setEditing(true)} data-testid={testId} title={visibleName(name)}>
      <ShownName name={name} />
    </button>
  );
}

/**
 * Save, with a spinner while the store saves what a click handed over. `onSave` answers whether
 * it had something to save.
 */
export function SaveButton({ store, onSave, disabled, testId }: { store: WorkspaceStore; onSave: () => boolean; disabled: boolean; testId: string }) {
  const saving = useStoreValue(store, (s) => s.status === "saving");
  const [clicked, setClicked] = useState(false);
  const [wasSaving, setWasSaving] = useState(saving);
  if (saving !== wasSaving) {
    setWasSaving(saving);
    if (!saving) setClicked(false);
  }
  return (
    <Button
      size="sm"
      variant="secondary"
      disabled={disabled}
      loading={clicked && saving}
      onClick={() => setClicked(onSave())}
      data-testid={testId}
    >
      Save
    </Button>
  );
}
