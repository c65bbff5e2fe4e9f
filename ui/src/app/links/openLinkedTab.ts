/**
 * Opens a linked item's tab in its workspace, which the workbench has open by now (so the tabs
 * module is already read: it stays out of the first screen's code).
 */
export function openLinkedTab(userId: string, workspaceId: string, itemId: string): void {
  void import("../../workspace/tabs").then(({ tabActions }) => tabActions.open(userId, workspaceId, itemId));
}
