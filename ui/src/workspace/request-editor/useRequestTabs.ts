// Joins the request tabs to sending: what a send reads of the tabs and the environments, and
// the tab bar's Send shortcut and save dialog.
import { useEffect } from "react";
import type { Bridge } from "../../platform/bridgeTypes";
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { dialogActions } from "../dialogs";
import { requestPayloadForTab, type EditingStore } from "../editing";
import { applyVariableMutations, saveGlobals, useEnvironmentStore } from "../environments";
import { configureTabSeams, tabActions, useTabStore } from "../tabs";
import { configureSendSources, sendTabRequest } from "../send";

export function useRequestTabs(bridge: Bridge, store: WorkspaceStore, userId: string, workspaceId: string, appVersion: string): void {
  useEffect(() => {
    configureSendSources({
      requestPayloadForTab: (from, tabId) => requestPayloadForTab(from as unknown as EditingStore, tabId),
      drafts: () => new Map(Object.entries(useTabStore.getState().drafts)),
      setDraft: (tabId, payload) => tabActions.setDraft(tabId, payload as ItemPayload),
      openDraft: (user, workspace, payload) => tabActions.openDraft(user, workspace, payload),
      activeEnvironmentId: () => useEnvironmentStore.getState().activeEnvId,
      globals: () => useEnvironmentStore.getState().globals.variables,
      saveGlobals: (_workspace, rows) => void saveGlobals(rows),
      applyVariableMutations,
      openSave: (tabId) => dialogActions.openSave(tabId, "save"),
      openItemTab: (itemId) => tabActions.open(userId, workspaceId, itemId),
    });
    configureTabSeams({
      sendTabRequest: (tabId) => void sendTabRequest(bridge, store, tabId, appVersion),
      openSaveDialog: (tabId, mode) => dialogActions.openSave(tabId, mode),
    });
  }, [bridge, store, userId, workspaceId, appVersion]);
}
