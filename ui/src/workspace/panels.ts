import type { ComponentType } from "react";
import { Clock, FolderTree, Layers, Star, type LucideIcon } from "lucide-react";
import type { SidebarPanel } from "../shared/settings/settings";
import { lazyPart } from "../shared/ui/lazyPart";
import { CollectionsPanel } from "./tree";

// The collections come with the workbench; another panel's code is read when it is chosen.
const EnvironmentsPanel = lazyPart(() => import("./environments/EnvironmentsPanel"), "EnvironmentsPanel");
const HistoryPanel = lazyPart(() => import("./history/HistoryPanel"), "HistoryPanel");
const FavouritesPanel = lazyPart(() => import("./favourites/FavouritesPanel"), "FavouritesPanel");

export interface SidebarPanelEntry {
  id: SidebarPanel;
  label: string;
  icon: LucideIcon;
  view: ComponentType;
}

/** The sidebar's panels, in rail order. */
export const sidebarPanels: readonly SidebarPanelEntry[] = [
  {
    id: "collections",
    label: "Collections",
    icon: FolderTree,
    view: CollectionsPanel,
  },
  {
    id: "environments",
    label: "Environments",
    icon: Layers,
    view: EnvironmentsPanel,
  },
  {
    id: "history",
    label: "History",
    icon: Clock,
    view: HistoryPanel,
  },
  {
    id: "favourites",
    label: "Favourites",
    icon: Star,
    view: FavouritesPanel,
  },
];

/** The panel of that name; any other name gives the collections. */
export function sidebarPanel(id: string): SidebarPanelEntry {
  return sidebarPanels.find((p) => p.id === id) ?? sidebarPanels[0]!;
}
