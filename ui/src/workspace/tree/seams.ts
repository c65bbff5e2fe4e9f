// Where the tree meets the tabs, favourites, sending and shared links: one function each.
import type { SendStore } from "../send";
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

/**
 * The request as it would be sent (variables and authorization applied), as a cURL command;
 * fails with the build's message.
 */
export async function curlForRequest(store: SendStore, itemId: string, payload: RequestPayload, appVersion: string): Promise<string> {
  // Loaded on first use: the request builder stays out of the workbench's first code.
  const [{ buildSpecForTab }, { curlCommand }] = await Promise.all([import("../send"), import("../../transfer/curlExport")]);
  const built = buildSpecForTab(store, itemId, payload, appVersion, itemId);
  if (!built.ok) throw new Error(built.message);
  return curlCommand(built.spec);
}
