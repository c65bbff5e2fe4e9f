import type { ReactNode } from "react";
import { ContextMenu as ContextPrimitive, DropdownMenu as DropdownPrimitive } from "radix-ui";
import { cx } from "./classNames";

export type MenuEntry =
  | { kind: "separator" }
  | { kind: "label"; label: string; testId?: string; className?: string }
  | {
      kind?: "item";
      label: string;
      icon?: ReactNode;
      shortcut?: string;
      danger?: boolean;
      disabled?: boolean;
      onSelect: () => void;
      testId?: string;
    };

type Parts = typeof DropdownPrimitive | typeof ContextPrimitive;

/** Renders entries with the parts of either menu primitive; both have the same shape. */
export function renderMenuEntries(parts: Parts, entries: readonly MenuEntry[]) {
  return entries.map((entry, index) => {
    if (entry.kind === "separator") return <parts.Separator key={index} className="vl-menu-separator" />;
    if (entry.kind === "label")
      return (
        <parts.Label key={index} className={cx("vl-menu-label", entry.className)} data-testid={entry.testId}>
          {entry.label}
        </parts.Label>
      );
    return (
      <parts.Item
        key={index}
        className={cx("vl-menu-item", entry.danger && "vl-menu-item-danger")}
        disabled={entry.disabled}
        onSelect={entry.onSelect}
        data-testid={entry.testId}
      >
        {entry.icon && <span className="vl-menu-icon">{entry.icon}</span>}
        <span className="vl-menu-text">{entry.label}</span>
        {entry.shortcut && <span className="vl-menu-shortcut">{entry.shortcut}</span>}
      </parts.Item>
    );
  });
}
