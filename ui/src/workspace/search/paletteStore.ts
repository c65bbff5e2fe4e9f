import { create } from "zustand";

/** Whether the search palette is open; the header's button and the search shortcut open it. */
export const useSearchPaletteStore = create<{ open: boolean; setOpen: (open: boolean) => void }>((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));
