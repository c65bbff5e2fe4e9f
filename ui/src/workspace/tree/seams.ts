// Where the tree meets views that other work builds: tabs, favourites, sending and shared links.
// Each is one function here, so that taking in the real one is an edit of this file alone.
import { create } from "zustand";
import { buildRequestSpec } from "../../request/requestSpec";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { curlCommand } from "../../transfer/curlExport";

// ---- tabs ----

interface TabStandIn {
  open: string[];
  active: string | null;
  /** Unsaved requests of draft tabs, by tab id. */
  drafts: Record<string, RequestPayload>;
}

/** Which tabs are open; the tab bar's own store takes its place. */
export const useTabStandIn = create<TabStandIn>(() => ({ open: [], active: null, drafts: {} }));

export function openItemTab(_userId: string, _workspaceId: string, itemId: string): void {
  useTabStandIn.setState((s) => ({ open: s.open.includes(itemId) ? s.open : [...s.open, itemId], active: itemId }));
}

export function useActiveTabId(): string | null {
  return useTabStandIn((s) => s.active);
}

/** Asks the request editor to focus the URL field when the tab shows. */
export function focusUrlWhenShown(_tabId: string): void {}

/** A renamed item's unsaved edits carry the new name too. */
export function renameTabDraft(_tabId: string, _name: string): void {}

// ---- favourites ----

interface FavouritesStandIn {
  ids: ReadonlySet<string>;
}

/** The user's favourite items; the favourites view's own store takes its place. */
export const useFavouritesStandIn = create<FavouritesStandIn>(() => ({ ids: new Set() }));

export function useFavouriteIds(): ReadonlySet<string> {
  return useFavouritesStandIn((s) => s.ids);
}

export function toggleFavourite(itemId: string): void {
  useFavouritesStandIn.setState((s) => {
    const ids = new Set(s.ids);
    if (!ids.delete(itemId)) ids.add(itemId);
    return { ids };
  });
}

// ---- sending ----

/** The request as it would be sent, as a cURL command; throws the build's message. */
export function curlForRequest(itemId: string, payload: RequestPayload, appVersion: string): string {
  const built = buildRequestSpec(payload, { requestId: itemId, appVersion });
  if (!built.ok) throw new Error(built.message);
  return curlCommand(built.spec);
}

// ---- links ----

/** The web form of a link that opens the item for anyone in the workspace. */
export function itemWebLink(baseUrl: string, workspaceId: string, itemId: string): string {
  return `${baseUrl}/app/#/open/${encodeURIComponent(workspaceId)}/${encodeURIComponent(itemId)}`;
}
