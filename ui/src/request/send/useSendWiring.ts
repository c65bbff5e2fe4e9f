import { useEffect } from "react";
import { configureSendSources, type SendStore } from "./sources";

/**
 * The workbench's part of sending: the user's edit right in the workspace. The tab bar's Send and
 * save dialog, and the rest of what a send reads of the tabs, come from `useRequestTabs`.
 */
export function useSendWiring(store: SendStore, mayEdit: boolean): void {
  useEffect(() => {
    configureSendSources({ canEditItems: (id) => id === store.workspaceId && mayEdit });
  }, [store, mayEdit]);
}
