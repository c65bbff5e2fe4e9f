import { useEffect } from "react";
import { configureSendSources, sendSources, type SendStore } from "./sources";

/** How long after a workspace opens the script engine is loaded. */
const ENGINE_WARM_AFTER_MS = 1500;

/**
 * The workbench's part of sending: the user's edit right in the workspace. The tab bar's Send and
 * save dialog, and the rest of what a send reads of the tabs, come from `useRequestTabs`.
 */
export function useSendWiring(store: SendStore, mayEdit: boolean): void {
  useEffect(() => {
    configureSendSources({ canEditItems: (id) => id === store.workspaceId && mayEdit });
  }, [store, mayEdit]);
  useEffect(() => {
    // The script engine is loaded a little after the workspace opens, so a first Send with
    // scripts does not wait for it, and the workbench's start does not share the machine with it.
    const timer = setTimeout(() => void sendSources().scriptRunner().then((runner) => runner.warm?.(), () => undefined), ENGINE_WARM_AFTER_MS);
    return () => clearTimeout(timer);
  }, [store]);
}
