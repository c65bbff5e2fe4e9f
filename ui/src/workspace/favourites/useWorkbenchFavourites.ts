import { useEffect } from "react";
import { useServices } from "../../account/useServices";
import type { Bridge } from "../../platform/bridgeTypes";
import { openLocalStore } from "../../sync/localStoreSession";
import type { LocalStore } from "../../sync/localStoreTypes";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { favouritesActions } from "./favouritesStore";
import { recentsActions } from "./recentsStore";
import { useActiveTabId } from "./tabsSeam";

/**
 * For the open workspace: loads the favourites and the recent requests, and moves a request to
 * the front of the recents whenever its tab becomes the active one.
 */
export function useWorkbenchFavourites(store: WorkspaceStore, workspaceId: string, userId: string): void {
  const services = useServices();
  useEffect(() => {
    // The program's bridge opens the user's local store (boot hands it the store's factory).
    const bridge = services.bridge as Bridge<LocalStore>;
    void favouritesActions.load(userId, workspaceId, {
      api: services.api,
      cache: async () => (await openLocalStore(bridge, userId)).favourites,
    });
    recentsActions.load(userId, workspaceId);
  }, [services, workspaceId, userId]);

  const active = useActiveTabId(workspaceId);
  useEffect(() => {
    if (active && store.get(active)?.type === "request") recentsActions.touch(userId, workspaceId, active);
  }, [active, store, workspaceId, userId]);
}
