import { useMemo, useState } from "react";
import { ChevronDown, ChevronRight, Folder, Library } from "lucide-react";
import type { SyncItem, TreeNode } from "../../sync/item";
import { ancestorsOf } from "../../sync/tree";
import { useStoreSnapshot } from "../useStoreSnapshot";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { cx } from "../../shared/ui/classNames";
import { displayName } from "../tree/treeModel";
import { ShownName } from "../../shared/ui/ShownName";

export interface LocationPickerProps {
  store: WorkspaceStore;
  value: string | null;
  onChange: (id: string) => void;
  /** Locations that can't be chosen. */
  disabled?: (item: SyncItem) => boolean;
  testId: string;
}

/** The collections and folders that hold a payload, in tree order. */
export function locationTree(nodes: readonly TreeNode[]): TreeNode[] {
  return nodes
    .filter((node) => (node.item.type === "collection" || node.item.type === "folder") && node.item.payload !== null)
    .map((node) => ({ item: node.item, children: locationTree(node.children) }));
}

/** A tree of collections and folders to pick one from. */
export function LocationPicker({ store, value, onChange, disabled, testId }: LocationPickerProps) {
  const snapshot = useStoreSnapshot(store);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const roots = useMemo(() => locationTree(store.tree()), [store, snapshot.items]);
  const [open, setOpen] = useState<ReadonlySet<string>>(() =>
    value ? new Set([value, ...ancestorsOf(snapshot.items, value).map((a) => a.id)]) : new Set(),
  );
  if (roots.length === 0) return <div className="vl-picker-empty" data-testid={testId}>No collections yet.</div>;

  const toggle = (id: string) =>
    setOpen((set) => {
      const next = new Set(set);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const render = (node: TreeNode, depth: number): React.ReactNode => {
    const { item } = node;
    const blocked = disabled?.(item) ?? false;
    const expanded = open.has(item.id);
    const pick = () => {
      if (!blocked) onChange(item.id);
    };
    return (
      <div key={item.id} role="none">
        <div
          role="treeitem"
          aria-selected={value === item.id}
          aria-disabled={blocked || undefined}
          aria-expanded={node.children.length > 0 ? expanded : undefined}
          tabIndex={blocked ? undefined : 0}
          className={cx("vl-picker-row", value === item.id && "vl-picker-row-selected", blocked && "vl-picker-row-blocked")}
          style={{ paddingLeft: 8 + 16 * depth }}
          data-testid={`${testId}-${item.id}`}
          onClick={pick}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              pick();
            }
          }}
        >
          <span className="vl-tree-chevron-slot">
            {node.children.length > 0 && (
              <button
                type="button"
                className="vl-tree-chevron"
                aria-label={expanded ? "Collapse" : "Expand"}
                tabIndex={-1}
                onClick={(event) => {
                  event.stopPropagation();
                  toggle(item.id);
                }}
              >
                {expanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
              </button>
            )}
          </span>
          {item.type === "collection" ? <Library size={14} aria-hidden="true" /> : <Folder size={14} aria-hidden="true" />}
          <ShownName className="vl-tree-name" name={displayName(item)} />
        </div>
        {expanded && node.children.map((child) => render(child, depth + 1))}
      </div>
    );
  };

  return (
    <div className="vl-picker" role="tree" aria-label="Location" data-testid={testId}>
      {roots.map((node) => render(node, 0))}
    </div>
  );
}
