import { useState } from "react";
import { cx } from "../../shared/ui/classNames";
import { ShownName, visibleName } from "../../shared/ui/ShownName";

const MAX_NAME = 200;

export interface NameButtonProps {
  name: string;
  disabled: boolean;
  onCommit: (name: string) => void;
  testId: string;
}

/**
 * The item's name as a button that turns into an input. Enter or leaving the field commits a
 * changed name of 1 to 200 characters (trimmed); Escape, or a name the record would refuse, keeps
 * the old one.
 */
export function NameButton({ name, disabled, onCommit, testId }: NameButtonProps) {
  const [editing, setEditing] = useState<string | null>(null);
  const finish = (commit: boolean) => {
    const next = editing?.trim() ?? "";
    setEditing(null);
    if (commit && next.length >= 1 && next.length <= MAX_NAME && next !== name) onCommit(next);
  };
  if (editing !== null) {
    return (
      <input
        autoFocus
        className="vl-container-name-input"
        aria-label="Name"
        data-testid={`${testId}-input`}
        value={editing}
        maxLength={MAX_NAME}
        onChange={(event) => setEditing(event.target.value)}
        onFocus={(event) => event.target.select()}
        onBlur={() => finish(true)}
        onKeyDown={(event) => {
          if (event.key === "Enter") finish(true);
          else if (event.key === "Escape") finish(false);
        }}
      />
    );
  }
  return (
    <button
      type="button"
      className={cx("vl-container-name", disabled && "vl-container-name-readonly")}
      disabled={disabled}
      data-testid={testId}
      title={visibleName(name)}
      onClick={() => setEditing(name)}
    >
      <ShownName name={name} />
    </button>
  );
}
