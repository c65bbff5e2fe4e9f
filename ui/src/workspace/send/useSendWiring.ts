import { useEffect } from "react";
import type { Bridge } from "../../platform/bridgeTypes";
import { oauth2TokenActions } from "../../request/oauth2TokenStore";
import { useTabStore } from "../tabs";
import { cancelRequest } from "./sendTabRequest";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { warmEngineForScriptedTabs } from "./engineWarming";
import { configureSendSources, type SendStore } from "./sources";

/**
 * The workbench's part of sending: the user's edit right in the workspace, and the workspace's
 * OAuth 2.0 tokens read as it opens (the header preview shows the token in use). The tab bar's
 * Send and save dialog come from `useRequestTabs`.
 */
export function useSendWiring(bridge: Pick<Bridge, "http">, store: SendStore & Pick<WorkspaceStore, "subscribe">, mayEdit: boolean, userId: string): void {
  useEffect(() => cancelSendsOfClosedTabs(bridge), [bridge]);
  useEffect(() => {
    configureSendSources({ canEditItems: (id) => id === store.workspaceId && mayEdit });
  }, [store, mayEdit]);
  useEffect(() => {
    if (userId !== "") void oauth2TokenActions.load(userId, store.workspaceId);
  }, [store, userId]);
  // A first Send with scripts does not wait for the engine: it loads as such a tab is shown.
  useEffect(() => warmEngineForScriptedTabs(store), [store]);
}

/**
 * A tab closed while its send runs cancels the send, so the host lets go of what it holds for
 * it. A draft saved meanwhile is not closed: its send moves to the saved item's tab first.
 */
function cancelSendsOfClosedTabs(bridge: Pick<Bridge, "http">): () => void {
  return useTabStore.subscribe(({ byWorkspace }, before) => {
    if (byWorkspace === before.byWorkspace) return;
    for (const [workspaceId, tabs] of Object.entries(before.byWorkspace)) {
      const open = byWorkspace[workspaceId]?.open ?? [];
      for (const tabId of tabs.open) if (!open.includes(tabId)) void cancelRequest(bridge, tabId);
    }
  });
}
