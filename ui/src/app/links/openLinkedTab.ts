/**
 * Opens a linked item's tab in its workspace, which the workbench has open by now. Until the tab
 * store offers an opener the workspace alone is shown.
 */
export function openLinkedTab(_userId: string, _workspaceId: string, _itemId: string): void {}
