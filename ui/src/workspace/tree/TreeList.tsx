import { flushSync } from "react-dom";
import { memo, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { TreeNode } from "../../sync/item";
import { markOnce } from "../../sync/workspaceStore";
import { useExpandedRows } from "./expandedRows";
import { AheadOpener, likelyNext } from "./openAhead";
import { nextRows, rowWindow, type DropZone, type RowCache, type RowList, type RowWindow, type TreeRowModel } from "./treeModel";
import { ROW_HEIGHT, TreeRow, type TreeRowProps } from "./TreeRow";

/** Rows drawn beyond each edge of the view, for the keys that move to the next row. */
const OVERSCAN = 6;

export const TREE_ROWS_MARK = "vl.tree.rows";

export interface TreeListHandle {
  /** Scrolls just enough for the row to be in view. */
  scrollToIndex(index: number): void;
}

export interface TreeListProps extends Pick<TreeRowProps, "star" | "onActivate" | "onToggle" | "onStartRename" | "onRename" | "onEndRename" | "onKey" | "onContextMenu"> {
  /** The top-level nodes, in the order shown. */
  roots: readonly TreeNode[];
  /** Whose open rows to show. */
  workspaceId: string;
  /** Set to the rows shown, for the keys that move through them. */
  rowsRef: React.RefObject<readonly TreeRowModel[]>;
  /** The box the rows scroll in (the list's parent). */
  scrollRef: React.RefObject<HTMLDivElement | null>;
  handle: React.Ref<TreeListHandle>;
  selectedId: string | null;
  renamingId: string | null;
  draggedId: string | null;
  /** The row with a drop marker, and the marker. */
  drop: { targetId: string; zone: DropZone } | null;
  favourites: ReadonlySet<string>;
  canEditItems: boolean;
}

/** Whether the rows drawn for `drawn` include every row of `needed`. */
const covers = (drawn: RowWindow, needed: RowWindow) => drawn.first <= needed.first && needed.last <= drawn.last;

/**
 * The rows to draw when `offset` into the list and `viewHeight` tall, whatever their count: a
 * change to the rows alone then draws them without measuring again.
 */
const windowAt = (offset: number, viewHeight: number) => rowWindow(offset, viewHeight, Infinity, ROW_HEIGHT, OVERSCAN);

/**
 * The rows in view. Every row has the same height, so a row's place is its index times that
 * height: a scroll or a folder opening computes two indexes, never the places of every row, and
 * renders this list again, not the panel around it. A new list is drawn with the rows that fill
 * the window (its box can be no taller), so that its first rows are drawn in its first render
 * rather than after measuring the box.
 */
export const TreeList = memo(function TreeList({ roots, workspaceId, rowsRef, scrollRef, handle, selectedId, renamingId, draggedId, drop, favourites, canEditItems, ...handlers }: TreeListProps) {
  const expanded = useExpandedRows(workspaceId);
  const [rowCache] = useState<RowCache>(() => new WeakMap());
  // A row opening or closing patches the list shown before; a change to the tree makes it again.
  const shown = useRef<RowList | null>(null);
  const rows = useMemo(() => (shown.current = nextRows(shown.current, roots, expanded, rowCache)).rows, [roots, expanded, rowCache]);
  useEffect(() => {
    rowsRef.current = rows;
  }, [rowsRef, rows]);

  const listRef = useRef<HTMLDivElement | null>(null);
  const [range, setRange] = useState<RowWindow>(() => windowAt(0, window.innerHeight));
  const count = rows.length;

  // How far the view is into the rows: the distance scrolled, less what stands above the rows (the
  // box's padding). The rows drawn change only when some row in view is not among them.
  const measure = () => {
    const scrollElement = scrollRef.current;
    const list = listRef.current;
    if (!scrollElement || !list) return;
    const next = windowAt(scrollElement.scrollTop - list.offsetTop, scrollElement.clientHeight);
    setRange((last) => (covers(last, next) ? last : next));
  };
  const measureRef = useRef(measure);
  useLayoutEffect(() => {
    measureRef.current = measure;
    measure();
  });

  useEffect(() => {
    // The box's ref is set after this list's layout effects when both are new.
    const scrollElement = scrollRef.current;
    if (!scrollElement) return;
    measureRef.current();
    // Drawn before the scrolled view is painted, so no frame shows the list without its rows.
    const onChange = () => flushSync(() => measureRef.current());
    scrollElement.addEventListener("scroll", onChange, { passive: true });
    const resizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(onChange);
    resizes?.observe(scrollElement);
    return () => {
      scrollElement.removeEventListener("scroll", onChange);
      resizes?.disconnect();
    };
  }, [scrollRef]);

  useImperativeHandle(
    handle,
    () => ({
      scrollToIndex(index) {
        const scrollElement = scrollRef.current;
        const list = listRef.current;
        if (!scrollElement || !list) return;
        const top = list.offsetTop + index * ROW_HEIGHT;
        if (top < scrollElement.scrollTop) scrollElement.scrollTop = top;
        else if (top + ROW_HEIGHT > scrollElement.scrollTop + scrollElement.clientHeight) scrollElement.scrollTop = top + ROW_HEIGHT - scrollElement.clientHeight;
      },
    }),
    [scrollRef],
  );

  const first = Math.min(range.first, count);
  const last = Math.min(range.last, count);
  const inView = rows.slice(first, last);

  // Between frames, the payloads of the rows likely drawn next are opened, so drawing them opens none.
  const ahead = useRef<AheadOpener | null>(null);
  useEffect(() => {
    const opener = (ahead.current = new AheadOpener());
    return () => opener.stop();
  }, []);
  useEffect(() => ahead.current?.open(likelyNext(rows, first, last)), [rows, first, last]);
  const drawn = inView.length > 0;
  // For the start-up benchmark: the first rows on screen.
  useEffect(() => {
    if (drawn) markOnce(TREE_ROWS_MARK);
  }, [drawn]);
  // Each row stands at its own place in the list: a scroll draws only the rows it brings into
  // view, and the rows that stay are neither moved nor painted again.
  return (
    <div ref={listRef} className="vl-tree-rows" style={{ height: count * ROW_HEIGHT }}>
      {inView.map((row, i) => {
        const item = row.node.item;
        return (
          <TreeRow
            key={item.id}
            row={row}
            index={first + i}
            selected={selectedId === item.id}
            renaming={renamingId === item.id}
            dragged={draggedId === item.id}
            drop={drop?.targetId === item.id ? drop.zone : null}
            favourite={favourites.has(item.id)}
            hasMenu={canEditItems || item.decodeError === undefined}
            {...handlers}
          />
        );
      })}
    </div>
  );
});
