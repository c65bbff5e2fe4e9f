// Where the header hands over to a view of later work: the search palette. It is a small store
// the view will read; until it is there, asking does nothing.
import { create } from "zustand";

export const useSearchPaletteStore = create<{ open: boolean; setOpen: (open: boolean) => void }>((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));
