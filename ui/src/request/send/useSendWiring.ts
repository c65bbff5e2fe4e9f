import { useEffect } from "react";
import { useBridge } from "../../platform/BridgeContext";
import { configureTabSeams, tabActions } from "../../workspace/tabs";
import { sendTabRequest } from "./sendTabRequest";
import { configureSendSources, type SendStore } from "./sources";

/** The workbench's part: the user's edit right here, opening tabs, and Send from the tab bar's shortcut. */
export function useSendWiring(store: SendStore, userId: string, appVersion: string, mayEdit: boolean): void {
  const bridge = useBridge();
  useEffect(() => {
    configureSendSources({
      canEditItems: (id) => id === store.workspaceId && mayEdit,
      openItemTab: (itemId) => tabActions.open(userId, store.workspaceId, itemId),
    });
    configureTabSeams({ sendTabRequest: (tabId) => void sendTabRequest(bridge, store, tabId, appVersion) });
  }, [bridge, store, userId, appVersion, mayEdit]);
}
