import { useEffect } from "react";
import { useBridge } from "../../platform/BridgeContext";
import { configureTabSeams } from "../../workspace/tabs";
import { sendTabRequest } from "./sendTabRequest";
import { configureSendSources, type SendStore } from "./sources";

/** The workbench's part: the user's edit right here, and Send from the tab bar's shortcut. */
export function useSendWiring(store: SendStore, appVersion: string, mayEdit: boolean): void {
  const bridge = useBridge();
  useEffect(() => {
    configureSendSources({ canEditItems: (id) => id === store.workspaceId && mayEdit });
    configureTabSeams({ sendTabRequest: (tabId) => void sendTabRequest(bridge, store, tabId, appVersion) });
  }, [bridge, store, appVersion, mayEdit]);
}
