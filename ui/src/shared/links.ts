// The web form of a shared-item link, which "Copy link" offers: it opens the item in the web form
// of the interface for anyone in the workspace.
export function sharedItemWebLink(workspaceId: string, itemId: string, baseUrl: string = __VL_SERVICE_URL__): string {
  return `${baseUrl.replace(/\/+$/, "")}/app/#/open/${encodeURIComponent(workspaceId)}/${encodeURIComponent(itemId)}`;
}
