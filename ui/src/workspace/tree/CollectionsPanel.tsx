import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { DndContext, DragOverlay, PointerSensor, useDraggable, useSensor, useSensors, type Active, type DragMoveEvent, type DragStartEvent } from "@dnd-kit/core";
import { FolderTree, Import, Plus, RefreshCw } from "lucide-react";
import { ContextMenu as ContextPrimitive } from "radix-ui";
import type { SyncItem } from "../../sync/item";
import { ancestorsOf } from "../../sync/tree";
import { useStoreTree, useStoreValue } from "../useStoreSnapshot";
import { markOnce } from "../../sync/workspaceStore";
import { Button } from "../../shared/ui/Button";
import { cx } from "../../shared/ui/classNames";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog";
import { EmptyState } from "../../shared/ui/EmptyState";
import { IconButton } from "../../shared/ui/IconButton";
import { InlineNameInput } from "../../shared/ui/InlineNameInput";
import { renderMenuEntries, type MenuEntry } from "../../shared/ui/menuEntries";
import { Skeleton } from "../../shared/ui/Skeleton";
import { useToast } from "../../shared/ui/Toast";
import { useWorkbench } from "../context";
import { dialogActions } from "../dialogs/dialogStore";
import { useShortcuts } from "../useShortcuts";
import { expandedRowActions, expandedRows } from "./expandedRows";
import { FavouriteSlot } from "./FavouriteSlot";
import { openItemTab, useActiveTabId, useFavouriteIds } from "./seams";
import { deleteTitles, treeMenuEntries } from "./treeMenus";
import { canDrag, displayName, dropZone, favouritesFirst, isContainer, placementFor, treeMoveErrors, type DropZone, type Placement, type TreeRowModel } from "./treeModel";
import { TreeList, type TreeListHandle } from "./TreeList";
import { useTreeActions } from "./useTreeActions";
import { ShownName, visibleName } from "../../shared/ui/ShownName";

const HOVER_EXPAND_MS = 600;
export const TREE_MOUNTED_MARK = "vl.tree.mounted";

const placeholderWidths = ["70%", "55%", "82%", "48%", "64%", "58%"];

interface DropTarget {
  targetId: string;
  zone: DropZone;
  placement: Placement | null;
}

/** The sidebar's collections: the workspace tree with its menus, renaming and drag and drop. */
export function CollectionsPanel() {
  const { workspace, store, userId, canEditItems } = useWorkbench();
  const { toast } = useToast();
  // The panel renders again when the tree it shows changes, not on every change to the store (its sync status, say).
  const tree = useStoreTree(store);
  const loaded = useStoreValue(store, (snapshot) => snapshot.loaded);
  const favourites = useFavouriteIds();
  useState(() => expandedRows(workspace.id));
  const activeTab = useActiveTabId();

  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [deleting, setDeleting] = useState<SyncItem | null>(null);
  const [contextItem, setContextItem] = useState<SyncItem | null>(null);
  const [dragging, setDragging] = useState<SyncItem | null>(null);
  const [dropTarget, setDropTarget] = useState<DropTarget | null>(null);
  const hoverTimer = useRef<{ id: string; timer: ReturnType<typeof setTimeout> } | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);

  const roots = useMemo(() => favouritesFirst(tree, favourites), [tree, favourites]);

  // Marks for the start-up benchmark: the panel on screen, then (from the list) its first rows.
  useEffect(() => markOnce(TREE_MOUNTED_MARK), []);

  const actions = useTreeActions({
    select: setSelectedId,
    startRename: setRenamingId,
    confirmDelete: setDeleting,
  });

  // A newly active tab's item comes into view: its ancestors open once, as soon as the item is in
  // the tree (a linked item may arrive after its tab). A folder the user closes later stays closed.
  const expandedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!activeTab || expandedFor.current === activeTab || !store.get(activeTab)) return;
    expandedFor.current = activeTab;
    const ancestors = ancestorsOf(store, activeTab);
    if (ancestors.length > 0) expandedRowActions.expand(workspace.id, ancestors.map((a) => a.id));
  }, [activeTab, store, tree, workspace.id]);

  useShortcuts({
    duplicate: canEditItems
      ? () => {
          const item = store.get(selectedId ?? "") ?? store.get(activeTab ?? "");
          if (item) actions.duplicate(item);
        }
      : undefined,
  });

  // The list, for the keys that move through the rows.
  const listRef = useRef<TreeListHandle | null>(null);

  const menuFor = useCallback(
    (item: SyncItem): MenuEntry[] => treeMenuEntries(item, canEditItems, favourites.has(item.id), actions),
    [canEditItems, favourites, actions],
  );

  const activate = useCallback(
    (item: SyncItem) => {
      setSelectedId(item.id);
      if (item.decodeError !== undefined) {
        if (isContainer(item)) expandedRowActions.toggle(workspace.id, item.id);
        return;
      }
      openItemTab(userId, workspace.id, item.id);
      if (isContainer(item)) expandedRowActions.expand(workspace.id, [item.id]);
    },
    [userId, workspace.id],
  );
  const toggle = useCallback((item: SyncItem) => expandedRowActions.toggle(workspace.id, item.id), [workspace.id]);
  const startRename = useCallback(
    (item: SyncItem) => {
      if (canEditItems && item.decodeError === undefined) setRenamingId(item.id);
    },
    [canEditItems],
  );
  const endRename = useCallback(() => setRenamingId(null), []);
  const openMenu = useCallback((item: SyncItem) => {
    setContextItem(item);
    setSelectedId(item.id);
  }, []);

  // The keys read the rows through a ref, so that the rows' handlers stay the same when rows open
  // (the list keeps it up to date: opening a row renders the list, not this panel).
  const rowsRef = useRef<readonly TreeRowModel[]>([]);

  const focusRow = useCallback(
    (index: number) => {
      const row = rowsRef.current[index];
      if (!row) return;
      setSelectedId(row.node.item.id);
      listRef.current?.scrollToIndex(index);
      requestAnimationFrame(() => {
        scrollRef.current?.querySelector<HTMLElement>(`[data-tree-row="${row.node.item.id}"]`)?.focus();
      });
    },
    [],
  );

  const onKey = useCallback(
    (item: SyncItem, event: React.KeyboardEvent) => {
      if (event.target !== event.currentTarget) return;
      const rows = rowsRef.current;
      const index = rows.findIndex((r) => r.node.item.id === item.id);
      switch (event.key) {
        case "Enter":
          event.preventDefault();
          activate(item);
          break;
        case "F2":
          event.preventDefault();
          startRename(item);
          break;
        case "ArrowDown":
          event.preventDefault();
          focusRow(index + 1);
          break;
        case "ArrowUp":
          event.preventDefault();
          focusRow(index - 1);
          break;
        case "ArrowRight":
          if (isContainer(item) || rows[index]?.node.children.length) expandedRowActions.expand(workspace.id, [item.id]);
          break;
        case "ArrowLeft":
          expandedRowActions.collapse(workspace.id, [item.id]);
          break;
      }
    },
    [activate, startRename, focusRow, workspace.id],
  );

  // ---- drag and drop ----

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));

  const clearHover = () => {
    if (hoverTimer.current) clearTimeout(hoverTimer.current.timer);
    hoverTimer.current = null;
  };

  // One drag source for the whole tree: a press on a row that may be dragged hands it the row.
  const startDrag = useRef<DragStarter | null>(null);
  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    const element = (event.target as Element).closest<HTMLElement>("[data-tree-row]");
    const item = element ? store.get(element.dataset.treeRow ?? "") : undefined;
    if (element && item && canDrag(item, canEditItems, renamingId)) startDrag.current?.(event, element, item.id);
  };

  const onDragStart = (event: DragStartEvent) => {
    setDragging(store.get(draggedIdOf(event.active)) ?? null);
    setDropTarget(null);
  };

  const onDragMove = (event: DragMoveEvent) => {
    const start = event.activatorEvent as PointerEvent;
    const x = start.clientX + event.delta.x;
    const y = start.clientY + event.delta.y;
    const element = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-tree-row]");
    const target = element ? store.get(element.dataset.treeRow ?? "") : undefined;
    if (!element || !target) {
      clearHover();
      setDropTarget(null);
      return;
    }
    const rect = element.getBoundingClientRect();
    const zone = dropZone(target, y - rect.top, rect.height);
    const placement = placementFor(store, draggedIdOf(event.active), target.id, zone);
    setDropTarget((last) =>
      last && last.targetId === target.id && last.zone === zone && (last.placement === null) === (placement === null)
        ? last
        : { targetId: target.id, zone, placement },
    );
    const hoverId = zone === "inside" && isContainer(target) && !expandedRows(workspace.id).has(target.id) ? target.id : null;
    if (hoverTimer.current?.id === hoverId) return;
    clearHover();
    if (hoverId) {
      hoverTimer.current = {
        id: hoverId,
        timer: setTimeout(() => expandedRowActions.expand(workspace.id, [hoverId]), HOVER_EXPAND_MS),
      };
    }
  };

  const endDrag = (drop: boolean, draggedId: string) => {
    clearHover();
    const target = dropTarget;
    setDragging(null);
    setDropTarget(null);
    if (!drop || !target?.placement) return;
    const { parentId, beforeId } = target.placement;
    let refused: ReturnType<typeof store.move> | undefined;
    try {
      refused = store.move(draggedId, parentId, beforeId);
    } catch (error) {
      toast(`Couldn't move the item: ${error instanceof Error ? error.message : "unknown error"}`, "danger");
      return;
    }
    if (refused) toast(treeMoveErrors[refused], "warning");
    else if (parentId) expandedRowActions.expand(workspace.id, [parentId]);
  };

  // ---- frame ----

  const createCollection = (name: string) => {
    setCreating(false);
    const made = actions.createCollection(name);
    if (made) setSelectedId(made.id);
  };

  const star = useCallback((item: SyncItem, on: boolean) => <FavouriteSlot itemId={item.id} on={on} />, []);
  const noDrop = dragging !== null && dropTarget !== null && dropTarget.placement === null;
  const dropMarker = useMemo(() => (dropTarget?.placement ? { targetId: dropTarget.targetId, zone: dropTarget.zone } : null), [dropTarget]);
  const empty = loaded && roots.length === 0 && !creating;

  return (
    <section className="vl-collections" aria-label="Collections" data-testid="collections-panel">
      <div className="vl-panel-header">
        <h2 className="vl-panel-title">Collections</h2>
        <div className="vl-panel-actions">
          {canEditItems && (
            <IconButton label="New collection" icon={<Plus size={15} />} data-testid="collections-new" onClick={() => setCreating(true)} />
          )}
          {canEditItems && (
            <IconButton label="Import" icon={<Import size={15} />} data-testid="collections-import" onClick={dialogActions.openImport} />
          )}
          <IconButton
            label="Refresh"
            icon={<RefreshCw size={15} />}
            data-testid="collections-refresh"
            onClick={() => void store.pull().catch(() => undefined)}
          />
        </div>
      </div>
      {creating && (
        <div className="vl-tree-row vl-tree-new-row" style={{ paddingLeft: 8 }}>
          <span className="vl-tree-chevron-slot" />
          <InlineNameInput
            initial="New Collection"
            commitUnchanged
            testId="collections-new-name"
            className="vl-inline-name vl-tree-rename"
            onCommit={createCollection}
            onCancel={() => setCreating(false)}
          />
        </div>
      )}
      {/* Around the tree whether it is there or not: its first rows are then drawn without its setting up. */}
      <DndContext
        sensors={sensors}
        autoScroll={{ threshold: { x: 0, y: 0.15 } }}
        onDragStart={onDragStart}
        onDragMove={onDragMove}
        onDragEnd={(event) => endDrag(true, draggedIdOf(event.active))}
        onDragCancel={(event) => endDrag(false, draggedIdOf(event.active))}
      >
        {!loaded && roots.length === 0 ? (
          <div className="vl-tree-placeholders" aria-hidden="true" data-testid="collections-loading">
            {placeholderWidths.map((width, i) => (
              <div key={i} className="vl-tree-placeholder">
                <Skeleton width={width} height={12} />
              </div>
            ))}
          </div>
        ) : empty ? (
          <EmptyState
            icon={<FolderTree size={20} />}
            title="No collections yet"
            description="Create a collection to group your requests."
            testId="collections-empty"
            action={
              canEditItems ? (
                <Button size="sm" data-testid="collections-empty-create" onClick={() => setCreating(true)}>
                  Create collection
                </Button>
              ) : undefined
            }
          />
        ) : (
          <>
            <TreeDragSource starterRef={startDrag} />
            <ContextPrimitive.Root onOpenChange={(open) => !open && setContextItem(null)}>
              <ContextPrimitive.Trigger asChild>
                <div
                  ref={scrollRef}
                  className={cx("vl-tree", noDrop && "vl-tree-no-drop", dragging && "vl-tree-dragging")}
                  role="tree"
                  aria-label="Collections tree"
                  data-testid="collections-tree"
                  onPointerDown={onPointerDown}
                >
                  <TreeList
                    roots={roots}
                    workspaceId={workspace.id}
                    rowsRef={rowsRef}
                    scrollRef={scrollRef}
                    handle={listRef}
                    selectedId={selectedId}
                    renamingId={renamingId}
                    draggedId={dragging?.id ?? null}
                    drop={dropMarker}
                    favourites={favourites}
                    canEditItems={canEditItems}
                    star={star}
                    onActivate={activate}
                    onToggle={toggle}
                    onStartRename={startRename}
                    onRename={actions.commitRename}
                    onEndRename={endRename}
                    onKey={onKey}
                    onContextMenu={openMenu}
                  />
                </div>
              </ContextPrimitive.Trigger>
              <ContextPrimitive.Portal>
                {contextItem && menuFor(contextItem).length > 0 && (
                  <ContextPrimitive.Content className="vl-menu" onCloseAutoFocus={(event) => event.preventDefault()}>{renderMenuEntries(ContextPrimitive, menuFor(contextItem))}</ContextPrimitive.Content>
                )}
              </ContextPrimitive.Portal>
            </ContextPrimitive.Root>
            {/* In the page's own layer: the sidebar's boxes would otherwise place it. */}
            {createPortal(
              <DragOverlay dropAnimation={null} className="vl-tree-drag-overlay">
                {dragging ? <div className="vl-tree-drag-chip" data-testid="tree-drag-chip"><ShownName name={displayName(dragging)} /></div> : null}
              </DragOverlay>,
              document.body,
            )}
          </>
        )}
      </DndContext>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && setDeleting(null)}
        title={deleting ? deleteTitles[deleting.type] : ""}
        message={deleting ? `“${visibleName(displayName(deleting))}” and everything in it will be deleted for everyone in this workspace. This can't be undone.` : ""}
        confirmLabel="Delete"
        testId="tree-delete-confirm"
        onConfirm={() => {
          if (deleting) store.remove(deleting.id);
          setDeleting(null);
        }}
      />
    </section>
  );
}

type DragStarter = (event: React.PointerEvent, row: HTMLElement, itemId: string) => void;

const DRAG_SOURCE_ID = "tree-row";
/** What the drag source carries: the item being dragged, set when a press starts on its row. */
interface DragData {
  itemId: string;
}
const draggedIdOf = (active: Active) => (active.data.current as DragData | undefined)?.itemId ?? "";

/** The tree's one draggable: it takes the pressed row as its element and the row's item as its data. */
function TreeDragSource({ starterRef }: { starterRef: React.RefObject<DragStarter | null> }) {
  const [data] = useState<DragData>(() => ({ itemId: "" }));
  const { listeners, setNodeRef } = useDraggable({ id: DRAG_SOURCE_ID, data });
  useLayoutEffect(() => {
    starterRef.current = (event, row, itemId) => {
      data.itemId = itemId;
      setNodeRef(row);
      listeners?.onPointerDown?.(event);
    };
    return () => {
      starterRef.current = null;
    };
  }, [starterRef, data, listeners, setNodeRef]);
  return null;
}
