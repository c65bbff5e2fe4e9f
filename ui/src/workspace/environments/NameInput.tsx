import { useEffect, useRef, useState } from "react";

export interface NameInputProps {
  initial: string;
  testId: string;
  onCommit: (name: string) => void;
  onCancel: () => void;
}

/** Renames in place: Enter or leaving commits a non-blank name, Escape cancels. */
export function NameInput({ initial, testId, onCommit, onCancel }: NameInputProps) {
  const [name, setName] = useState(initial);
  const input = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    const trimmed = name.trim();
    if (commit && trimmed !== "") onCommit(trimmed);
    else onCancel();
  };
  return (
    <input
      ref={input}
      className="vl-name-input"
      aria-label="Name"
      value={name}
      maxLength={200}
      onChange={(e) => setName(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") finish(true);
        if (e.key === "Escape") {
          e.stopPropagation();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
      onClick={(e) => e.stopPropagation()}
      data-testid={testId}
    />
  );
}
