// Joins the request tabs to sending: the dialogs and tabs a send opens, and the tab bar's Send
// shortcut and save dialog.
import { useEffect } from "react";
import type { Bridge } from "../../platform/bridgeTypes";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { dialogActions } from "../dialogs";
import { configureTabSeams, tabActions } from "../tabs";
import { configureSendSources, sendTabRequest } from "../send";

export function useRequestTabs(bridge: Bridge, store: WorkspaceStore, userId: string, workspaceId: string, appVersion: string): void {
  useEffect(() => {
    // The rest of what a send reads (drafts, the active environment, the globals) is the stores'
    // own, each held to the workspace the send started in.
    configureSendSources({
      openSave: (tabId) => dialogActions.openSave(tabId, "save"),
      openItemTab: (itemId) => tabActions.open(userId, workspaceId, itemId),
    });
    configureTabSeams({
      sendTabRequest: (tabId) => void sendTabRequest(bridge, store, tabId, appVersion),
      openSaveDialog: (tabId, mode) => dialogActions.openSave(tabId, mode),
    });
  }, [bridge, store, userId, workspaceId, appVersion]);
}
