// Only loaded when the web view is driven by automation (the program was started with
// `--automation`): lets end-to-end tests fill the open workspace with items through the sync
// engine, and star one, before the collections tree offers both on screen.
import { useSessionStore } from "../../account/sessionStore";
import { getWorkspaceStore } from "../../sync/workspaceStores";
import { favouritesActions } from "../favourites/favouritesStore";

interface ItemSpec {
  type: "collection" | "folder" | "request";
  /** Index of the parent among the specs before it; none for a collection. */
  parent?: number;
  payload: Record<string, unknown>;
}

interface WorkspaceAutomation {
  /** Creates the items in order and waits until the service and this device's local store have them; gives their ids. */
  create(workspaceId: string, specs: ItemSpec[]): Promise<string[]>;
  toggleFavourite(itemId: string): Promise<void>;
}

declare global {
  interface Window {
    __vlWorkspace?: WorkspaceAutomation;
  }
}

export function exposeWorkspaceItems(): void {
  window.__vlWorkspace = {
    async create(workspaceId, specs) {
      const store = getWorkspaceStore(workspaceId, useSessionStore.getState().user?.id ?? "");
      const ids: string[] = [];
      for (const spec of specs) {
        const parentId = spec.parent === undefined ? null : ids[spec.parent]!;
        const made =
          spec.type === "collection"
            ? store.createCollection(String(spec.payload.name ?? ""))
            : spec.type === "request"
              ? store.createRequest(parentId!, spec.payload)
              : store.createItem("folder", parentId, spec.payload);
        if (!made) throw new Error(`Could not create ${spec.type}`);
        ids.push(made.id);
      }
      await store.flush();
      await store.whenPersisted();
      return ids;
    },
    toggleFavourite: (itemId) => favouritesActions.toggle(itemId),
  };
}
