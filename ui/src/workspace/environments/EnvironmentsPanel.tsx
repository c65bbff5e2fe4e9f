import { useState, type KeyboardEvent } from "react";
import { Check, Globe, Layers, MoreHorizontal, Plus } from "lucide-react";
import { ConfirmDialog } from "../../shared/ui/ConfirmDialog";
import { DropdownMenu } from "../../shared/ui/DropdownMenu";
import { IconButton } from "../../shared/ui/IconButton";
import type { MenuEntry } from "../../shared/ui/menuEntries";
import { Skeleton } from "../../shared/ui/Skeleton";
import type { SyncItem } from "../../sync/item";
import { useStoreSnapshot } from "../useStoreSnapshot";
import { useWorkbench } from "../context";
import { dialogActions } from "../dialogs";
import { createEnvironment, deleteEnvironment, environmentItems, environmentName, renameEnvironment } from "./environmentItems";
import { environmentActions, globalsTabId, useEnvironmentStore } from "./environmentStore";
import { InlineNameInput } from "../../shared/ui/InlineNameInput";
import { environmentTabs, useActiveTabId, useRenameStore } from "./environmentTabs";
import { visibleName } from "../../shared/ui/ShownName";
import { ShownName } from "../../shared/ui/ShownName";

/** The sidebar's list of the workspace's environments, with the globals first. */
export function EnvironmentsPanel() {
  const { store, workspace, canEditItems } = useWorkbench();
  const snapshot = useStoreSnapshot(store);
  const activeEnvId = useEnvironmentStore((s) => s.activeEnvId);
  const renaming = useRenameStore((s) => s.renaming);
  const openTab = useActiveTabId();
  const [deleting, setDeleting] = useState<SyncItem | null>(null);
  const environments = snapshot.loaded ? environmentItems(store) : [];

  const menu = (item: SyncItem): MenuEntry[] => {
    const readable = item.payload !== null;
    const active = item.id === activeEnvId;
    const entries: MenuEntry[] = [
      {
        label: active ? "Deactivate" : "Set active",
        onSelect: () => environmentActions.setActive(active ? null : item.id),
        testId: "env-menu-activate",
      },
    ];
    if (readable) entries.push({ label: "Export…", onSelect: () => dialogActions.openExport({ kind: "environment", itemId: item.id }), testId: "menu-export" });
    if (readable && canEditItems) {
      entries.push(
        { label: "Rename", onSelect: () => environmentTabs.startRename(item.id), testId: "menu-rename" },
        {
          label: "Duplicate",
          onSelect: () => {
            const copy = store.duplicate(item.id);
            if (copy) environmentTabs.open(copy.id);
          },
          testId: "menu-duplicate",
        },
        { kind: "separator" },
        { label: "Delete", danger: true, onSelect: () => setDeleting(item), testId: "menu-delete" },
      );
    }
    return entries;
  };

  const rowKeys = (item: SyncItem) => (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" && item.payload) environmentTabs.open(item.id);
    if (event.key === "F2" && item.payload && canEditItems) {
      event.preventDefault();
      environmentTabs.startRename(item.id);
    }
  };

  return (
    <div className="vl-env-panel" data-testid="env-panel">
      <div className="vl-panel-head">
        <h2 className="vl-panel-title">Environments</h2>
        {canEditItems && <IconButton label="New environment" icon={<Plus size={15} />} onClick={() => createEnvironment(store)} data-testid="env-new" />}
      </div>
      <div className="vl-env-list" role="list">
        <div
          role="listitem"
          tabIndex={0}
          className={openTab === globalsTabId(workspace.id) ? "vl-env-row vl-env-row-open" : "vl-env-row"}
          onClick={() => environmentTabs.open(globalsTabId(workspace.id))}
          onKeyDown={(e) => e.key === "Enter" && environmentTabs.open(globalsTabId(workspace.id))}
          data-testid="env-globals"
        >
          <Globe size={14} className="vl-env-row-icon" aria-hidden="true" />
          <span className="vl-env-row-name">Globals</span>
        </div>
        <div className="vl-env-divider" role="separator" />
        {!snapshot.loaded ? (
          <div className="vl-env-loading">
            <Skeleton height={14} />
            <Skeleton height={14} width="70%" />
          </div>
        ) : environments.length === 0 ? (
          <p className="vl-env-empty" data-testid="env-empty">
            No environments yet. Environments hold variables like <code>{"{{baseUrl}}"}</code> that you can switch between.
          </p>
        ) : (
          environments.map((item) => {
            const name = environmentName(item);
            const readable = item.payload !== null;
            return (
              <div
                key={item.id}
                role="listitem"
                tabIndex={0}
                className={[
                  "vl-env-row",
                  openTab === item.id && "vl-env-row-open",
                  !readable && "vl-env-row-unreadable",
                ]
                  .filter(Boolean)
                  .join(" ")}
                onClick={() => readable && environmentTabs.open(item.id)}
                onKeyDown={rowKeys(item)}
                data-testid={`env-row-${item.id}`}
              >
                <Layers size={14} className="vl-env-row-icon" aria-hidden="true" />
                {renaming === item.id ? (
                  <InlineNameInput
                    className="vl-name-input"
                    initial={name}
                    testId="env-rename-input"
                    onCommit={(next) => {
                      environmentTabs.startRename(null);
                      if (next !== name) renameEnvironment(store, item.id, next);
                    }}
                    onCancel={() => environmentTabs.startRename(null)}
                  />
                ) : (
                  <ShownName className="vl-env-row-name" name={name} />
                )}
                {item.id === activeEnvId && (
                  <Check size={14} className="vl-env-active-check" aria-label="Active" role="img" data-testid="env-active-check" />
                )}
                <span className="vl-env-row-menu" onClick={(e) => e.stopPropagation()}>
                  <DropdownMenu
                    align="end"
                    trigger={
                      <button type="button" className="vl-env-menu-button" aria-label={`More actions for ${name}`} data-testid={`env-menu-${item.id}`}>
                        <MoreHorizontal size={14} />
                      </button>
                    }
                    entries={menu(item)}
                  />
                </span>
              </div>
            );
          })
        )}
      </div>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && setDeleting(null)}
        title="Delete environment?"
        message={deleting ? `“${visibleName(environmentName(deleting))}” will be deleted for everyone in this workspace. This can't be undone.` : null}
        confirmLabel="Delete"
        onConfirm={() => {
          if (deleting) {
            deleteEnvironment(store, deleting.id);
            environmentTabs.close(deleting.id);
          }
          setDeleting(null);
        }}
        testId="env-delete-dialog"
      />
    </div>
  );
}
