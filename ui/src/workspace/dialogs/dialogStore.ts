import { create } from "zustand";
import { resetOnSignOut } from "../../shared/signOutResets";

export type SaveMode = "save" | "saveAs";

/** What the export dialog exports. */
export type ExportTarget = { kind: "collection"; itemId: string } | { kind: "environment"; itemId: string } | { kind: "workspace" };

export interface DialogState {
  saveRequest: { tabId: string; mode: SaveMode } | null;
  /** The id of the item being moved. */
  moveItem: string | null;
  importOpen: boolean;
  exportTarget: ExportTarget | null;
}

const closed: DialogState = { saveRequest: null, moveItem: null, importOpen: false, exportTarget: null };

/** The workbench's dialogs that any view may ask for. */
export const useDialogStore = create<DialogState>(() => ({ ...closed }));

export const dialogActions = {
  openSave(tabId: string, mode: SaveMode = "save") {
    useDialogStore.setState({ saveRequest: { tabId, mode } });
  },
  openMove(itemId: string) {
    useDialogStore.setState({ moveItem: itemId });
  },
  openImport() {
    useDialogStore.setState({ importOpen: true });
  },
  openExport(target: ExportTarget) {
    useDialogStore.setState({ exportTarget: target });
  },
  close() {
    useDialogStore.setState({ ...closed });
  },
};
// At sign-out the workbench's dialogs close.
resetOnSignOut("views", dialogActions.close);
