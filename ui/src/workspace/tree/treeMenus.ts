import type { SyncItem } from "../../sync/item";
import type { MenuEntry } from "../../shared/ui/menuEntries";
import { isMac } from "../shortcuts";

/** What a row's menu can do; each entry calls one of these with the row's item. */
export interface TreeMenuActions {
  addRequest(item: SyncItem): void;
  addFolder(item: SyncItem): void;
  rename(item: SyncItem): void;
  duplicate(item: SyncItem): void;
  move(item: SyncItem): void;
  favourite(item: SyncItem): void;
  copyLink(item: SyncItem): void;
  copyUrl(item: SyncItem): void;
  copyId(item: SyncItem): void;
  copyCurl(item: SyncItem): void;
  collapseAll(item: SyncItem): void;
  exportCollection(item: SyncItem): void;
  remove(item: SyncItem): void;
}

type EntryName = keyof TreeMenuActions | "separator";

const editorEntries: Record<SyncItem["type"], readonly EntryName[]> = {
  collection: ["addRequest", "addFolder", "separator", "rename", "duplicate", "copyLink", "collapseAll", "favourite", "exportCollection", "separator", "remove"],
  folder: ["addRequest", "addFolder", "separator", "rename", "duplicate", "move", "copyLink", "separator", "remove"],
  request: ["rename", "duplicate", "move", "favourite", "separator", "copyLink", "copyUrl", "copyId", "copyCurl", "separator", "remove"],
  example: ["rename", "duplicate", "copyLink", "separator", "remove"],
  environment: ["rename", "duplicate", "separator", "remove"],
};

const viewerEntries: Record<SyncItem["type"], readonly EntryName[]> = {
  collection: ["favourite", "copyLink", "exportCollection"],
  folder: ["copyLink"],
  request: ["favourite", "copyLink", "copyUrl", "copyId", "copyCurl"],
  example: ["copyLink"],
  environment: [],
};

const labels: Record<keyof TreeMenuActions, { label: string; testId: string; shortcut?: string; danger?: boolean }> = {
  addRequest: { label: "Add request", testId: "menu-add-request" },
  addFolder: { label: "Add folder", testId: "menu-add-folder" },
  rename: { label: "Rename", testId: "menu-rename", shortcut: "F2" },
  duplicate: { label: "Duplicate", testId: "menu-duplicate", shortcut: isMac ? "⌘D" : "Ctrl D" },
  move: { label: "Move to…", testId: "menu-move" },
  favourite: { label: "Add to favourites", testId: "menu-favourite" },
  copyLink: { label: "Copy link", testId: "menu-copy-link" },
  copyUrl: { label: "Copy URL", testId: "menu-copy-url" },
  copyId: { label: "Copy request ID", testId: "menu-copy-id" },
  copyCurl: { label: "Copy as cURL", testId: "menu-copy-curl" },
  collapseAll: { label: "Collapse all", testId: "menu-collapse-all" },
  exportCollection: { label: "Export…", testId: "menu-export" },
  remove: { label: "Delete", testId: "menu-delete", danger: true },
};

/** The entries of a row's menu, for the user's rights; none for an undecryptable item of a viewer. */
export function treeMenuEntries(item: SyncItem, canEdit: boolean, favourite: boolean, actions: TreeMenuActions): MenuEntry[] {
  const names: readonly EntryName[] =
    item.decodeError !== undefined ? (canEdit ? ["remove"] : []) : (canEdit ? editorEntries : viewerEntries)[item.type];
  return names.map((name): MenuEntry => {
    if (name === "separator") return { kind: "separator" };
    const { label, ...rest } = labels[name];
    return {
      ...rest,
      label: name === "favourite" && favourite ? "Remove from favourites" : label,
      onSelect: () => actions[name](item),
    };
  });
}

/** The title of the delete confirmation for an item of the type. */
export const deleteTitles: Record<SyncItem["type"], string> = {
  collection: "Delete collection?",
  folder: "Delete folder?",
  request: "Delete request?",
  example: "Delete example?",
  environment: "Delete environment?",
};
