import { useState, type FormEvent } from "react";
import { Button } from "../Button";
import { Dialog } from "../Dialog";
import { Select } from "../Select";
import { TextField } from "../TextField";

export type AddVariableScope = "environment" | "collection" | "global";

export interface AddVariableTarget {
  scope: AddVariableScope;
  /** As offered: "Environment · Dev", "Collection · API", "Globals". */
  label: string;
}

export interface AddVariableDialogProps {
  name: string;
  targets: readonly AddVariableTarget[];
  onAdd: (scope: AddVariableScope, name: string, value: string) => void;
  onClose: () => void;
}

/** A name may hold no brace and no line break, and is not blank. */
export function canAddVariable(scope: AddVariableScope | null, name: string): boolean {
  const trimmed = name.trim();
  return scope !== null && trimmed !== "" && !/[{}\r\n]/.test(trimmed);
}

export function AddVariableDialog({ name: initialName, targets, onAdd, onClose }: AddVariableDialogProps) {
  const [scope, setScope] = useState<AddVariableScope | null>(targets[0]?.scope ?? null);
  const [name, setName] = useState(initialName);
  const [value, setValue] = useState("");
  const allowed = canAddVariable(scope, name);
  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (!allowed || scope === null) return;
    onAdd(scope, name.trim(), value);
    onClose();
  };
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title="Add variable"
      testId="add-var-dialog"
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" disabled={!allowed} onClick={() => submit()} data-testid="add-var-submit">
            Add
          </Button>
        </>
      }
    >
      <form className="vl-add-var-form" onSubmit={submit}>
        <div className="vl-field">
          <span className="vl-field-label">Add to</span>
          <Select<AddVariableScope>
            value={scope ?? ("" as AddVariableScope)}
            onChange={setScope}
            options={targets.map((t) => ({ value: t.scope, label: t.label, testId: `add-var-scope-${t.scope}` }))}
            ariaLabel="Add to"
            testId="add-var-scope"
          />
        </div>
        <TextField label="Name" value={name} onChange={(e) => setName(e.target.value)} data-testid="add-var-name" spellCheck={false} />
        <TextField label="Value" value={value} onChange={(e) => setValue(e.target.value)} data-testid="add-var-value" autoFocus spellCheck={false} />
        <button type="submit" hidden aria-hidden="true" tabIndex={-1} />
      </form>
    </Dialog>
  );
}
