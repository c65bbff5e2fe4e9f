import { dialogActions } from "../dialogs/dialogStore";
import { expandedRowActions } from "./expandedRows";

/** At sign-out: the workbench's dialogs close and the tree's open rows held in memory are forgotten. */
export function resetTreeViews(): void {
  dialogActions.close();
  expandedRowActions.reset();
}
