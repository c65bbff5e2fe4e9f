// Only loaded when the web view is driven by automation (the program was started with
// `--automation`): lets end-to-end tests make items and fill a draft through the program's own
// stores, for the views that do not offer it on screen yet.
import { parsePayload } from "../../shared/records/payloadSchemas";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { getWorkspaceStore } from "../../sync/workspaceStores";
import { tabActions, useTabStore } from "./tabStore";

interface TabsAutomation {
  /** A new collection in the workspace; gives its id. */
  createCollection(workspaceId: string, userId: string, name: string): string;
  /** A new request in the collection or folder; gives its id. */
  createRequest(workspaceId: string, userId: string, parentId: string, fields: Partial<RequestPayload>): string;
  /** Opens the tab and makes it active. */
  open(workspaceId: string, userId: string, tabId: string): void;
  /** Sets fields of a tab's request draft. */
  editDraft(tabId: string, fields: Partial<RequestPayload>): void;
  /** Waits until the stored drafts have been written. */
  flush(): Promise<void>;
}

declare global {
  interface Window {
    __vlTabs?: TabsAutomation;
  }
}

export function exposeTabs(): void {
  window.__vlTabs = {
    createCollection: (workspaceId, userId, name) => getWorkspaceStore(workspaceId, userId).createCollection(name).id,
    createRequest: (workspaceId, userId, parentId, fields) => getWorkspaceStore(workspaceId, userId).createRequest(parentId, fields).id,
    open: (workspaceId, userId, tabId) => tabActions.open(userId, workspaceId, tabId),
    editDraft: (tabId, fields) => {
      const draft = useTabStore.getState().drafts[tabId];
      if (draft) tabActions.setDraft(tabId, parsePayload("request", { ...draft, ...fields }));
    },
    flush: () => tabActions.flush(),
  };
}
