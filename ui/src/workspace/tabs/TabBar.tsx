// The tab bar of the workbench: the open tabs of the workspace, their menu, the new-tab button,
// the unsaved-changes question and the tab shortcuts.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type WheelEvent } from "react";
import { Box, Folder, Globe, Layers, Plus, TriangleAlert, X } from "lucide-react";
import { MethodBadge } from "../../shared/ui/MethodBadge";
import { ContextMenu } from "../../shared/ui/ContextMenu";
import { IconButton } from "../../shared/ui/IconButton";
import { cx } from "../../shared/ui/classNames";
import type { MenuEntry } from "../../shared/ui/menuEntries";
import { useToast } from "../../shared/ui/Toast";
import { useStoreItems, useStoreValue } from "../useStoreSnapshot";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { copyName } from "../../shared/records/fields";
import { useWorkbench } from "../context";
import { currentPayload, isGlobalsTab, isTabDirty, savedPayload, saveTab, type EditingStore, type SaveResult } from "../editing/editingState";
import { modKey, modKeyText } from "../shortcuts";
import { whenClosing } from "../../platform/beforeClose";
import { useShortcuts } from "../useShortcuts";
import { tabSeams } from "./seams";
import { TAB_ITEM_TYPES, tabInfo, type TabInfo } from "./tabInfo";
import { DRAFT_LIMIT_MESSAGE, isDraftId, tabActions, useTabStore, type TabStoreState } from "./tabStore";
import { UnsavedChangesDialog } from "./UnsavedChangesDialog";
import { ShownName, visibleName } from "../../shared/ui/ShownName";
import { takeConflict } from "./conflicts";

const NO_TABS: readonly string[] = [];

function TabIcon({ tab }: { tab: TabInfo }) {
  if (tab.method !== null) return <MethodBadge method={tab.method} fixedWidth={false} />;
  switch (tab.kind) {
    case "collection":
      return <Box size={14} aria-hidden="true" />;
    case "folder":
      return <Folder size={14} aria-hidden="true" />;
    case "environment":
      return <Layers size={14} aria-hidden="true" />;
    case "globals":
      return <Globe size={14} aria-hidden="true" />;
    case "example":
    case "request":
    case "draft":
      return <span className="vl-tab-example-badge">e.g.</span>;
  }
}

interface ShownTab extends TabInfo {
  dirty: boolean;
}

const sameTabs = (a: readonly ShownTab[], b: readonly ShownTab[]) =>
  a.length === b.length &&
  a.every((tab, i) => {
    const other = b[i]!;
    return tab.id === other.id && tab.kind === other.kind && tab.name === other.name && tab.method === other.method && tab.dirty === other.dirty;
  });

/**
 * What the bar shows of the open tabs, compared by value: an edit that changes no name, method
 * or dirty mark (most keystrokes) does not render the bar again.
 */
function useShownTabs(store: EditingStore, open: readonly string[], saved: unknown): ShownTab[] {
  const shown = useRef<ShownTab[]>([]);
  const select = useCallback(
    (state: TabStoreState) => {
      const next = open
        .map((id) => tabInfo(store, id, state.drafts))
        .filter((tab): tab is TabInfo => tab !== null)
        .map((tab) => ({ ...tab, dirty: isTabDirty(store, tab.id) }));
      if (!sameTabs(shown.current, next)) shown.current = next;
      return shown.current;
    },
    // What the open tabs' items saved changes with `saved`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [store, open, saved],
  );
  return useTabStore(select);
}

export function TabBar() {
  const { store, userId, workspace, canEditItems, openSettings } = useWorkbench();
  const workspaceId = workspace.id;
  const open = useTabStore((s) => s.byWorkspace[workspaceId]?.open ?? NO_TABS);
  const loaded = useStoreValue(store, (s) => s.loaded);
  // The open tabs' items and saved payloads: the bar renders again when one of them changes, not
  // on every change in the workspace.
  const saved = useStoreItems(
    store,
    useCallback(() => open.flatMap((id) => [store.get(id), savedPayload(store, id)]), [store, open]),
  );
  const active = useTabStore((s) => s.byWorkspace[workspaceId]?.active ?? null);
  const writeError = useTabStore((s) => s.draftWriteErrors[workspaceId] ?? null);
  const { toast } = useToast();
  const [closing, setClosing] = useState<string | null>(null);

  useEffect(() => {
    void tabActions.hydrate(userId, workspaceId);
  }, [userId, workspaceId]);

  // The last edits of draft tabs, still waiting for their quiet time, go out when the page goes;
  // when the window closes, the host waits for them.
  useEffect(() => {
    const write = () => tabActions.writeWaitingEdits();
    window.addEventListener("pagehide", write);
    window.addEventListener("beforeunload", write);
    const forget = whenClosing(() => tabActions.flush());
    return () => {
      window.removeEventListener("pagehide", write);
      window.removeEventListener("beforeunload", write);
      forget();
    };
  }, []);

  useEffect(
    () =>
      store.onConflict((conflict) => {
        const opened = takeConflict(userId, workspaceId, conflict);
        if (opened !== null) toast(`Someone else changed “${visibleName(opened)}” while your change was on its way. Your version is in its tab.`, "warning");
      }),
    [store, userId, workspaceId, toast],
  );

  // What the tabs' items have saved: the edits of saved items are kept on the device with it.
  useEffect(
    () =>
      tabActions.readSavedFrom(workspaceId, (id) => {
        const payload = savedPayload(store, id);
        if (payload === undefined) return undefined;
        return { type: isGlobalsTab(id) ? "environment" : store.get(id)!.type, payload };
      }),
    [store, workspaceId],
  );

  // An edit kept from before (a restart) over an item that someone else changed meanwhile, once
  // both the items and the kept edits are in.
  useEffect(() => {
    if (!loaded) return;
    let live = true;
    void tabActions.hydrate(userId, workspaceId).then(() => {
      if (live) tabActions.markChangedElsewhere(workspaceId, (id) => !isGlobalsTab(id));
    });
    return () => {
      live = false;
    };
  }, [loaded, saved, userId, workspaceId]);

  // Tabs of deleted or vanished items close once the workspace is loaded; draft tabs never do.
  useEffect(() => {
    if (!loaded) return;
    tabActions.retain(userId, workspaceId, (id) => {
      if (isGlobalsTab(id)) return true;
      const item = store.get(id);
      return item !== undefined && TAB_ITEM_TYPES.includes(item.type);
    });
  }, [loaded, saved, store, userId, workspaceId]);

  // The strip scrolls by the wheel and keeps the active tab in view.
  const strip = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (active === null) return;
    strip.current?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]')?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [active, open]);
  const onWheel = (event: WheelEvent) => {
    if (strip.current) strip.current.scrollLeft += event.deltaY || event.deltaX;
  };

  const shownError = useRef<string | null>(null);
  useEffect(() => {
    if (writeError !== null && shownError.current === null) {
      toast(`Unsaved requests couldn't be kept on this device: ${writeError}`, "danger");
    }
    shownError.current = writeError;
  }, [writeError, toast]);

  const tabs = useShownTabs(store, open, saved);
  const nameOf = (id: string) => tabs.find((t) => t.id === id)?.name ?? "";

  const requestClose = (id: string) => {
    if (canEditItems && isTabDirty(store, id)) setClosing(id);
    else tabActions.close(userId, workspaceId, id);
  };
  const closeWhereClean = (ids: readonly string[]) =>
    tabActions.closeMany(
      userId,
      workspaceId,
      ids.filter((id) => !isTabDirty(store, id)),
    );
  const openDraft = (fields: Partial<RequestPayload> = {}) => {
    if (tabActions.openDraft(userId, workspaceId, fields) === null) toast(DRAFT_LIMIT_MESSAGE, "warning");
  };
  const duplicate = (tab: TabInfo) => {
    const payload = currentPayload(store, tab.id) as RequestPayload | undefined;
    if (payload) openDraft({ ...payload, name: copyName(tab.name) });
  };
  const save = (id: string): SaveResult => {
    const result = saveTab(store, id, canEditItems);
    if (result === "needs-location") tabSeams().openSaveDialog(id, "save");
    return result;
  };

  useShortcuts({
    send: () => active !== null && tabSeams().sendTabRequest(active),
    save: () => active !== null && save(active),
    closeTab: () => active !== null && requestClose(active),
    settings: openSettings,
    newTab: () => canEditItems && openDraft(),
    nextTab: () => tabActions.cycle(userId, workspaceId, 1),
    prevTab: () => tabActions.cycle(userId, workspaceId, -1),
  });

  const menuFor = (tab: TabInfo): MenuEntry[] => {
    const entries: MenuEntry[] = [
      { label: "Close", shortcut: modKey("W"), testId: "tab-menu-close", onSelect: () => requestClose(tab.id) },
      { label: "Close others", testId: "tab-menu-close-others", onSelect: () => closeWhereClean(open.filter((id) => id !== tab.id)) },
      { label: "Close all", testId: "tab-menu-close-all", onSelect: () => closeWhereClean(open) },
    ];
    if (canEditItems && tab.method !== null) {
      entries.push({ kind: "separator" }, { label: "Duplicate tab", testId: "tab-menu-duplicate", onSelect: () => duplicate(tab) });
    }
    return entries;
  };

  const onMouseDown = (event: MouseEvent) => {
    // No scrolling by the middle button over a tab.
    if (event.button === 1) event.preventDefault();
  };
  const onAuxClick = (event: MouseEvent, id: string) => {
    if (event.button !== 1) return;
    event.preventDefault();
    requestClose(id);
  };
  const onKeyDown = (event: KeyboardEvent, id: string) => {
    if (event.key === "Enter" && event.target === event.currentTarget) tabActions.activate(userId, workspaceId, id);
  };

  const finishClosing = (how: "discard" | "cancel" | "save") => {
    const id = closing;
    setClosing(null);
    if (id === null || how === "cancel") return;
    if (how === "save" && save(id) === "needs-location") return;
    tabActions.close(userId, workspaceId, id);
  };

  return (
    <div className="vl-tabbar">
      <div className="vl-tabbar-tabs" role="tablist" aria-label="Open tabs" ref={strip} onWheel={onWheel}>
        {tabs.map((tab) => {
          const { dirty } = tab;
          return (
            <ContextMenu key={tab.id} entries={menuFor(tab)}>
              <div
                role="tab"
                tabIndex={tab.id === active ? 0 : -1}
                aria-selected={tab.id === active}
                className={cx("vl-tabbar-tab", isDraftId(tab.id) && "vl-tabbar-tab-draft", tab.id === active && "vl-tabbar-tab-active")}
                data-testid={`tab-${tab.id}`}
                data-dirty={dirty}
                title={visibleName(tab.name)}
                onClick={() => tabActions.activate(userId, workspaceId, tab.id)}
                onKeyDown={(event) => onKeyDown(event, tab.id)}
                onMouseDown={onMouseDown}
                onAuxClick={(event) => onAuxClick(event, tab.id)}
              >
                <span className="vl-tabbar-icon">
                  <TabIcon tab={tab} />
                </span>
                <ShownName className="vl-tabbar-name" name={tab.name} />
                <button
                  type="button"
                  className="vl-tabbar-close"
                  aria-label={`Close ${visibleName(tab.name)}`}
                  data-testid={`tab-close-${tab.id}`}
                  onClick={(event) => {
                    event.stopPropagation();
                    requestClose(tab.id);
                  }}
                >
                  {dirty && <span className="vl-tabbar-dot" aria-hidden="true" />}
                  <X className="vl-tabbar-cross" size={12} aria-hidden="true" />
                </button>
              </div>
            </ContextMenu>
          );
        })}
      </div>
      {writeError !== null && (
        <span className="vl-tabbar-warning" role="status" data-testid="tabs-draft-error" title={`Unsaved requests couldn't be kept on this device: ${writeError}`}>
          <TriangleAlert size={14} aria-hidden="true" />
          Not kept on this device
        </span>
      )}
      {canEditItems && (
        <IconButton label={`New request (${modKeyText("T")})`} icon={<Plus size={14} />} data-testid="tabs-new" onClick={() => openDraft()} />
      )}
      <UnsavedChangesDialog
        name={closing === null ? null : nameOf(closing)}
        onDiscard={() => finishClosing("discard")}
        onCancel={() => finishClosing("cancel")}
        onSave={() => finishClosing("save")}
      />
    </div>
  );
}
