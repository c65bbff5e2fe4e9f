// The script engine (a worker with its own engine image, tens of MiB) is loaded only when a
// script may run soon: a tab whose Send would run one is active, or the user edits a script. A
// workspace without scripts never loads it.
import { hasScripts, scriptChain } from "../../scripts/chain";
import { useTabStore } from "../tabs";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { sendSources, type SendStore } from "./sources";

/** How long after a workspace opens the engine may load at the soonest: the workbench's start has the machine first. */
const ENGINE_WARM_AFTER_OPEN_MS = 1500;
/** After that, how long after a tab with scripts becomes active or a script is edited. */
const ENGINE_WARM_SOON_MS = 150;

let pending: ReturnType<typeof setTimeout> | undefined;

/** Loads the script engine after `afterMs`, unless a load is already on its way; a loaded engine is kept. */
export function warmScriptEngine(afterMs = ENGINE_WARM_SOON_MS): void {
  if (pending !== undefined) return;
  pending = setTimeout(() => {
    pending = undefined;
    void sendSources().scriptRunner().then((runner) => runner.warm?.(), () => undefined);
  }, afterMs);
}

/** The scripts a Send of the tab runs: the collection's and folders' it sits in, then its own. */
export function tabScriptChain(store: SendStore, tabId: string, payload: RequestPayload) {
  return scriptChain({ items: [...store.getSnapshot().items.values()], drafts: sendSources().drafts() }, tabId, payload);
}

function tabRunsScripts(store: SendStore, tabId: string): boolean {
  const payload = sendSources().requestPayloadForTab(store, tabId);
  return payload !== undefined && hasScripts(tabScriptChain(store, tabId, payload));
}

/**
 * Watches the workspace's active tab (and its items, which may arrive after the tab is shown)
 * until a tab that runs scripts is active, then loads the engine once. Returns the unsubscribe.
 */
export function warmEngineForScriptedTabs(store: SendStore & Pick<WorkspaceStore, "subscribe">): () => void {
  const openedAt = Date.now();
  let lastChecked: string | null = null;
  let lastSnapshot: unknown;
  let done = false;
  const activeTab = () => useTabStore.getState().byWorkspace[store.workspaceId]?.active ?? null;
  const check = () => {
    if (done) return;
    const tabId = activeTab();
    const snapshot = store.getSnapshot();
    if (tabId === null || (tabId === lastChecked && snapshot === lastSnapshot)) return;
    lastChecked = tabId;
    lastSnapshot = snapshot;
    if (!tabRunsScripts(store, tabId)) return;
    done = true;
    stop();
    warmScriptEngine(Math.max(ENGINE_WARM_SOON_MS, openedAt + ENGINE_WARM_AFTER_OPEN_MS - Date.now()));
  };
  const unsubscribeTabs = useTabStore.subscribe((state, before) => {
    if (state.byWorkspace[store.workspaceId] !== before.byWorkspace[store.workspaceId]) check();
  });
  const unsubscribeItems = store.subscribe(check);
  function stop() {
    unsubscribeTabs();
    unsubscribeItems();
  }
  check();
  return () => {
    done = true;
    stop();
  };
}
