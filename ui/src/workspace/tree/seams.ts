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

type CurlParts = [typeof import("../send"), typeof import("../../transfer/curlExport")];
let curlParts: CurlParts | undefined;
let curlLoading: Promise<CurlParts> | undefined;

/**
 * Reads the request builder and the cURL writer ahead (they stay out of the workbench's first
 * code), so that a copy can be made within the click that asks for it: the clipboard takes text
 * only while the click still counts as the user's.
 */
export function loadCurlParts(): Promise<CurlParts> {
  curlLoading ??= Promise.all([import("../send"), import("../../transfer/curlExport")]).then(
    (parts) => (curlParts = parts),
    (error: unknown) => {
      curlLoading = undefined;
      throw error;
    },
  );
  return curlLoading;
}

/**
 * The request as it would be sent (variables and authorization applied), as a cURL command: at
 * once when the builder has been read, else once it is; fails with the build's message.
 */
export function curlForRequest(store: SendStore, itemId: string, payload: RequestPayload, appVersion: string): string | Promise<string> {
  const build = ([{ buildSpecForTab }, { curlCommand }]: CurlParts) => {
    const built = buildSpecForTab(store, itemId, payload, appVersion, itemId);
    if (!built.ok) throw new Error(built.message);
    return curlCommand(built.spec);
  };
  return curlParts ? build(curlParts) : loadCurlParts().then(build);
}
