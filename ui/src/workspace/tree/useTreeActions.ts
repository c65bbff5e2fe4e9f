import { useEffect, useMemo } from "react";
import { getServices } from "../../account/session";
import { validatePayload } from "../../shared/records/payloadSchemas";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { useToast } from "../../shared/ui/Toast";
import type { SyncItem } from "../../sync/item";
import { descendantsOf } from "../../sync/tree";
import { useWorkbench } from "../context";
import { dialogActions } from "../dialogs/dialogStore";
import { expandedRowActions } from "./expandedRows";
import { sharedItemWebLink } from "../../shared/links";
import { curlForRequest, focusUrlWhenShown, loadCurlParts, openItemTab, renameTabDraft, toggleFavourite } from "./seams";
import type { TreeMenuActions } from "./treeMenus";
import { NAME_REFUSED, attempt, renameItem } from "./treeEdits";
import { storeIndex, treeMoveErrors } from "./treeModel";

export interface TreeActionHooks {
  select: (id: string) => void;
  startRename: (id: string) => void;
  confirmDelete: (item: SyncItem) => void;
}

export interface TreeActions extends TreeMenuActions {
  createCollection(name: string): SyncItem | undefined;
  commitRename(item: SyncItem, name: string): void;
}

/** What the tree's menus, shortcuts and inline fields do, each edit through the workspace store. */
export function useTreeActions(hooks: TreeActionHooks): TreeActions {
  const { store, workspace, userId, appVersion } = useWorkbench();
  const { toast } = useToast();
  const { select, startRename, confirmDelete } = hooks;
  // So that the first "Copy as cURL" can write within its click.
  useEffect(() => void loadCurlParts().catch(() => undefined), []);

  return useMemo<TreeActions>(() => {
    const copy = async (text: string, what: string) => {
      try {
        await navigator.clipboard.writeText(text);
        toast(`${what} copied`, "success");
      } catch {
        toast("Couldn't copy to the clipboard", "danger");
      }
    };
    const openTab = (id: string) => openItemTab(userId, workspace.id, id);
    const expand = (id: string) => expandedRowActions.expand(workspace.id, [id]);

    return {
      createCollection(name) {
        if (!validatePayload("collection", { name }).ok) {
          toast(NAME_REFUSED, "warning");
          return undefined;
        }
        return attempt(toast, "Couldn't create the collection", () => store.createCollection(name));
      },
      commitRename(item, name) {
        const refused = attempt(toast, "Couldn't rename the item", () => renameItem(store, item, name));
        if (refused) toast(refused, "warning");
        else if (refused === null) renameTabDraft(item.id, name.trim());
      },
      addRequest(item) {
        const made = attempt(toast, "Couldn't add the request", () => store.createRequest(item.id, { name: "New Request" }));
        if (!made) return;
        expand(item.id);
        select(made.id);
        focusUrlWhenShown(made.id);
        openTab(made.id);
      },
      addFolder(item) {
        const made = attempt(toast, "Couldn't add the folder", () => store.createFolder(item.id));
        if (made === undefined) return;
        if (made === null) {
          toast(treeMoveErrors.max_depth, "warning");
          return;
        }
        expand(item.id);
        select(made.id);
        startRename(made.id);
      },
      rename(item) {
        if (item.decodeError === undefined) startRename(item.id);
      },
      duplicate(item) {
        const made = attempt(toast, "Couldn't duplicate the item", () => store.duplicate(item.id));
        if (!made) return;
        select(made.id);
        if (made.type === "request") openTab(made.id);
      },
      move(item) {
        dialogActions.openMove(item.id);
      },
      favourite(item) {
        toggleFavourite(item.id);
      },
      copyLink(item) {
        void copy(sharedItemWebLink(workspace.id, item.id, getServices().baseUrl), "Link");
      },
      copyUrl(item) {
        void copy((item.payload as RequestPayload | null)?.url ?? "", "URL");
      },
      copyId(item) {
        void copy(item.id, "Request ID");
      },
      copyCurl(item) {
        const failed = (error: unknown) => toast(error instanceof Error ? error.message : "Couldn't build the request", "danger");
        let command: string | Promise<string>;
        try {
          command = curlForRequest(store, item.id, item.payload as RequestPayload, appVersion);
        } catch (error) {
          return failed(error);
        }
        // Built at once, the text reaches the clipboard within the click.
        if (typeof command === "string") void copy(command, "cURL command");
        else command.then((text) => copy(text, "cURL command"), failed);
      },
      collapseAll(item) {
        expandedRowActions.collapse(workspace.id, [item.id, ...descendantsOf(storeIndex(store), item.id).map((d) => d.id)]);
      },
      exportCollection(item) {
        dialogActions.openExport({ kind: "collection", itemId: item.id });
      },
      remove(item) {
        confirmDelete(item);
      },
    };
  }, [store, workspace.id, userId, appVersion, toast, select, startRename, confirmDelete]);
}
