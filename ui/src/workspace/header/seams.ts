// Where the header hands over to views of later work: the import and export dialogs. A small
// store the view will read; until it is there, asking does nothing.
import { create } from "zustand";

export type TransferDialog = { kind: "import" } | { kind: "export"; scope: "workspace" };

export const useTransferDialogStore = create<{ dialog: TransferDialog | null; show: (dialog: TransferDialog | null) => void }>((set) => ({
  dialog: null,
  show: (dialog) => set({ dialog }),
}));
