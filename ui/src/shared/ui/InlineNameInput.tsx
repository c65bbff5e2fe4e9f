import { useEffect, useRef } from "react";

export interface InlineNameInputProps {
  initial: string;
  onCommit: (name: string) => void;
  onCancel: () => void;
  testId?: string;
  maxLength?: number;
  /** Commit even an unchanged name (a blank one commits the initial text). */
  commitUnchanged?: boolean;
  className?: string;
}

/** What a commit of `text` gives: the name to commit, or null to cancel. */
export function inlineNameResult(initial: string, text: string, commitUnchanged: boolean): string | null {
  const name = text.trim();
  if (commitUnchanged) return name === "" ? initial : name;
  return name !== "" && name !== initial ? name : null;
}

/**
 * A name field edited in place. Enter or leaving the field commits, Escape cancels; only the
 * first of these counts. Keys typed here never reach the list around it.
 */
export function InlineNameInput({
  initial,
  onCommit,
  onCancel,
  testId,
  maxLength = 200,
  commitUnchanged = false,
  className,
}: InlineNameInputProps) {
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  const mounted = useRef(false);

  useEffect(() => {
    const input = ref.current;
    if (!input) return;
    const focus = () => {
      if (done.current) return;
      input.focus();
      input.select();
    };
    focus();
    // A menu that closes gives the focus back to its trigger just after this mounts.
    const again = requestAnimationFrame(() => {
      if (document.activeElement !== input) focus();
      mounted.current = true;
    });
    return () => cancelAnimationFrame(again);
  }, []);

  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    const name = commit ? inlineNameResult(initial, ref.current?.value ?? "", commitUnchanged) : null;
    if (name === null) onCancel();
    else onCommit(name);
  };

  return (
    <input
      ref={ref}
      className={className ?? "vl-inline-name"}
      aria-label="Name"
      defaultValue={initial}
      maxLength={maxLength}
      data-testid={testId}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter") {
          event.preventDefault();
          finish(true);
        } else if (event.key === "Escape") {
          event.preventDefault();
          finish(false);
        }
      }}
      onKeyUp={(event) => event.stopPropagation()}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
      onBlur={() => {
        if (mounted.current) finish(true);
        else if (!done.current) requestAnimationFrame(() => ref.current?.focus());
      }}
    />
  );
}
