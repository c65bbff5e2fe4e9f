import type { ComponentType } from "react";
import { Clock, FolderTree, Layers, Star, type LucideIcon } from "lucide-react";
import type { SidebarPanel } from "../shared/settings/settings";
import { HistoryPanel } from "./history";
import { EnvironmentsPanel } from "./environments";
import { standInPanel } from "./standIns";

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
    view: standInPanel(FolderTree, "Collections", "This workspace's collections, folders and requests will be listed here.", "collections-panel"),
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
    view: standInPanel(Star, "Favourites", "The items you mark as favourites will be listed here.", "favourites-panel"),
  },
];

/** The panel of that name; any other name gives the collections. */
export function sidebarPanel(id: string): SidebarPanelEntry {
  return sidebarPanels.find((p) => p.id === id) ?? sidebarPanels[0]!;
}
