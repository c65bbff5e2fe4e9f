import { memo } from "react";
import type { SyncItem } from "../../sync/item";
import { cx } from "../../shared/ui/classNames";
import { InlineNameInput } from "../../shared/ui/InlineNameInput";
import { MethodBadge } from "../../shared/ui/MethodBadge";
import type { DropZone, TreeRowModel } from "./treeModel";
import { displayName } from "./treeModel";
import { ShownName } from "../../shared/ui/ShownName";

export const ROW_HEIGHT = 28;
/** A row without a chevron starts where the chevron's row puts its icon: the chevron's 16 px and the row's gap of 6. */
const CHEVRON_SPACE = 22;

export interface TreeRowProps {
  row: TreeRowModel;
  /** The row's place in the list. */
  index: number;
  selected: boolean;
  renaming: boolean;
  /** The row being dragged (drags start at the tree, which finds the row under the pointer). */
  dragged: boolean;
  drop: DropZone | null;
  favourite: boolean;
  /** Whether the row has a menu at all. */
  hasMenu: boolean;
  /** The star for requests and collections; null leaves its place empty. */
  star: ((item: SyncItem, favourite: boolean) => React.ReactNode) | null;
  onActivate: (item: SyncItem) => void;
  onToggle: (item: SyncItem) => void;
  onStartRename: (item: SyncItem) => void;
  onRename: (item: SyncItem, name: string) => void;
  onEndRename: () => void;
  onKey: (item: SyncItem, event: React.KeyboardEvent) => void;
  onContextMenu: (item: SyncItem) => void;
}

function rowTitle(item: SyncItem): string {
  return item.decodeError !== undefined ? "This item can’t be decrypted" : displayName(item);
}

/** An icon of the tree's own (see `.vl-glyph` in the styles): one element, where an SVG icon is several; buttons draw theirs on themselves. */
export function Glyph({ name, className }: { name: string; className?: string }) {
  return <span className={cx("vl-glyph", `vl-glyph-${name}`, className)} aria-hidden="true" />;
}

function TypeMark({ item, expanded }: { item: SyncItem; expanded: boolean }) {
  if (item.decodeError !== undefined) return <Glyph name="lock" className="vl-tree-icon" />;
  switch (item.type) {
    case "collection":
      return <Glyph name="library" className="vl-tree-icon" />;
    case "folder":
      return <Glyph name={expanded ? "folder-open" : "folder"} className="vl-tree-icon" />;
    case "request":
      return <MethodBadge method={(item.payload as { method?: string } | null)?.method ?? "GET"} />;
    case "example":
      return <span className="vl-tree-example-badge">e.g.</span>;
    case "environment":
      return null;
  }
}

/** One row of the collections tree: as few elements as it can be drawn with, many rows being drawn each frame. */
export const TreeRow = memo(function TreeRow({
  row,
  index,
  selected,
  renaming,
  dragged,
  drop,
  favourite,
  hasMenu,
  star,
  onActivate,
  onToggle,
  onStartRename,
  onRename,
  onEndRename,
  onKey,
  onContextMenu,
}: TreeRowProps) {
  const { item, children } = row.node;
  const container = item.type === "collection" || item.type === "folder";
  const hasChevron = container || children.length > 0;
  const decryptable = item.decodeError === undefined;
  const name = displayName(item);

  return (
    <div
      role="treeitem"
      aria-selected={selected}
      aria-expanded={hasChevron ? row.expanded : undefined}
      aria-level={row.depth + 1}
      tabIndex={selected ? 0 : -1}
      className={cx(
        "vl-tree-row",
        selected && "vl-tree-row-selected",
        dragged && "vl-tree-row-dragging",
        !decryptable && "vl-tree-row-locked",
        drop && `vl-tree-drop-${drop}`,
      )}
      style={{ top: index * ROW_HEIGHT, height: ROW_HEIGHT, paddingLeft: 8 + 16 * row.depth + (hasChevron ? 0 : CHEVRON_SPACE) }}
      title={rowTitle(item)}
      data-testid={`tree-${item.type}-${item.id}`}
      data-tree-row={item.id}
      data-drop={drop ?? undefined}
      onClick={() => onActivate(item)}
      onDoubleClick={() => {
        if (item.type === "request" || item.type === "example") onStartRename(item);
      }}
      onKeyDown={(event) => onKey(item, event)}
      onContextMenu={() => onContextMenu(item)}
    >
      {hasChevron && (
        <button
          type="button"
          className={cx("vl-tree-chevron vl-glyph-button", row.expanded ? "vl-glyph-chevron-down" : "vl-glyph-chevron-right")}
          aria-label={row.expanded ? "Collapse" : "Expand"}
          data-testid={`tree-toggle-${item.id}`}
          tabIndex={-1}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={(event) => {
            event.stopPropagation();
            onToggle(item);
          }}
        />
      )}
      <TypeMark item={item} expanded={row.expanded} />
      {renaming ? (
        <InlineNameInput
          initial={name}
          testId={`tree-rename-${item.id}`}
          className="vl-inline-name vl-tree-rename"
          onCommit={(next) => {
            onRename(item, next);
            onEndRename();
          }}
          onCancel={onEndRename}
        />
      ) : (
        <ShownName className={cx("vl-tree-name", !decryptable && "vl-tree-name-locked")} name={name} />
      )}
      {star && decryptable && (item.type === "request" || item.type === "collection") ? star(item, favourite) : null}
      {hasMenu && <MoreButton itemId={item.id} />}
    </div>
  );
});

/**
 * Opens the tree's one menu for this row, below the button: the same menu a right click opens,
 * so that rows carry no menu of their own.
 */
function MoreButton({ itemId }: { itemId: string }) {
  return (
    <button
      type="button"
      className="vl-tree-more vl-glyph-button vl-glyph-more"
      aria-label="More actions"
      aria-haspopup="menu"
      title="More actions"
      data-testid={`tree-menu-${itemId}`}
      tabIndex={-1}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        const box = event.currentTarget.getBoundingClientRect();
        event.currentTarget.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left, clientY: box.bottom }));
      }}
    />
  );
}
