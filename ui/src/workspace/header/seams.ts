// Where the header hands over to views of later work: the search palette, and the import and
// export dialogs. Each is a small store the view will read; until it is there, asking does nothing.
import { create } from "zustand";

export const useSearchPaletteStore = create<{ open: boolean; setOpen: (open: boolean) => void }>((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));

export type TransferDialog = { kind: "import" } | { kind: "export"; scope: "workspace" };

export const useTransferDialogStore = create<{ dialog: TransferDialog | null; show: (dialog: TransferDialog | null) => void }>((set) => ({
  dialog: null,
  show: (dialog) => set({ dialog }),
}));
