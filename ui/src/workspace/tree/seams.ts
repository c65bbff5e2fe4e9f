// Where the tree meets the tabs, favourites, sending and shared links: one function each.
import type { RequestPayload } from "../../shared/records/requestPayload";

import { useWorkbench } from "../context";
import { markFocusUrl } from "../editing";
import { favouritesActions, useFavouritesStore } from "../favourites";
import { tabActions, useTabStore } from "../tabs";

// ---- tabs ----

export function openItemTab(userId: string, workspaceId: string, itemId: string): void {
  tabActions.open(userId, workspaceId, itemId);
}

export function useActiveTabId(): string | null {
  const { workspace } = useWorkbench();
  return useTabStore((s) => s.byWorkspace[workspace.id]?.active ?? null);
}

/** Asks the request editor to focus the URL field when the tab shows. */
export function focusUrlWhenShown(tabId: string): void {
  markFocusUrl(tabId);
}

/** A renamed item's unsaved edits carry the new name too. */
export function renameTabDraft(tabId: string, name: string): void {
  const draft = useTabStore.getState().drafts[tabId];
  if (draft && "name" in draft) tabActions.setDraft(tabId, { ...draft, name });
}

// ---- favourites ----

export function useFavouriteIds(): ReadonlySet<string> {
  return useFavouritesStore((s) => s.ids);
}

export function toggleFavourite(itemId: string): void {
  void favouritesActions.toggle(itemId);
}

// ---- sending ----

/** The request as it would be sent, as a cURL command; fails with the build's message. */
export async function curlForRequest(itemId: string, payload: RequestPayload, appVersion: string): Promise<string> {
  // Loaded on first use: the request builder stays out of the workbench's first code.
  const [{ buildRequestSpec }, { curlCommand }] = await Promise.all([import("../../request/requestSpec"), import("../../transfer/curlExport")]);
  const built = buildRequestSpec(payload, { requestId: itemId, appVersion });
  if (!built.ok) throw new Error(built.message);
  return curlCommand(built.spec);
}

// ---- links ----

/** The web form of a link that opens the item for anyone in the workspace. */
export function itemWebLink(baseUrl: string, workspaceId: string, itemId: string): string {
  return `${baseUrl}/app/#/open/${encodeURIComponent(workspaceId)}/${encodeURIComponent(itemId)}`;
}
