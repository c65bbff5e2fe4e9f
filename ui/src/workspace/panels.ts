import type { ComponentType } from "react";
import { Clock, FolderTree, Layers, Star, type LucideIcon } from "lucide-react";
import type { SidebarPanel } from "../shared/settings/settings";
import { EnvironmentsPanel } from "./environments";
import { HistoryPanel } from "./history";
import { FavouritesPanel } from "./favourites";
import { CollectionsPanel } from "./tree";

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
