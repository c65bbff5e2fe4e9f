// Where the request editor meets the tab store, the sending code and the variable views. Until
// those land, each name below has a small stand-in of the same shape.
import { useSyncExternalStore, type ReactNode } from "react";
import { create } from "zustand";
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import type { RequestPayload } from "../../shared/records/requestPayload";
import type { SyncItem } from "../../sync/item";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { buildRequestSpec, type SpecBuildResult } from "../requestSpec";
import { resolveAuth } from "../authChain";

// ---- tabs: drafts, conflict marks and the editing state ----

interface EditorTabsState {
  drafts: Record<string, unknown>;
  conflicts: Record<string, true>;
  focusUrl: string | null;
}

export const useEditorTabs = create<EditorTabsState>(() => ({ drafts: {}, conflicts: {}, focusUrl: null }));

const without = <T,>(record: Record<string, T>, key: string): Record<string, T> => {
  const { [key]: _gone, ...rest } = record;
  return rest;
};

export const editorTabs = {
  setDraft(tabId: string, payload: unknown) {
    useEditorTabs.setState((s) => ({ drafts: { ...s.drafts, [tabId]: payload } }));
  },
  dropDraft(tabId: string) {
    useEditorTabs.setState((s) => ({ drafts: without(s.drafts, tabId), conflicts: without(s.conflicts, tabId) }));
  },
  markConflict(tabId: string) {
    useEditorTabs.setState((s) => ({ conflicts: { ...s.conflicts, [tabId]: true } }));
  },
  clearConflict(tabId: string) {
    useEditorTabs.setState((s) => ({ conflicts: without(s.conflicts, tabId) }));
  },
  reset() {
    useEditorTabs.setState({ drafts: {}, conflicts: {}, focusUrl: null }, true);
  },
};

export const isDraftId = (tabId: string): boolean => tabId.startsWith("draft:");

export function markFocusUrl(tabId: string): void {
  useEditorTabs.setState({ focusUrl: tabId });
}

export function consumeFocusUrl(tabId: string): boolean {
  if (useEditorTabs.getState().focusUrl !== tabId) return false;
  useEditorTabs.setState({ focusUrl: null });
  return true;
}

export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  return ka.length === kb.length && ka.every((k) => k in b && deepEqual((a as never)[k], (b as never)[k]));
}

export function isBlankRequest(payload: RequestPayload): boolean {
  return (
    payload.url === "" && payload.body.mode === "none" && payload.params.length === 0 && payload.headers.length === 0 && payload.auth.type === "inherit"
  );
}

export interface EditingState<P = ItemPayload> {
  saved: P | undefined;
  draft: P | undefined;
  current: P | undefined;
  dirty: boolean;
  conflict: boolean;
  update: (change: Partial<P> | ((current: P) => P)) => void;
  draftTab: boolean;
}

function useItem(store: WorkspaceStore, id: string): SyncItem | undefined {
  return useSyncExternalStore(store.subscribe, () => store.get(id));
}

export function useEditingState<P = ItemPayload>(store: WorkspaceStore, tabId: string): EditingState<P> {
  const draftTab = isDraftId(tabId);
  const item = useItem(store, tabId);
  const draft = useEditorTabs((s) => s.drafts[tabId]) as P | undefined;
  const conflict = useEditorTabs((s) => s.conflicts[tabId] === true);
  const saved = draftTab ? undefined : ((item?.payload ?? undefined) as P | undefined);
  const current = draft ?? saved;
  const dirty = draftTab ? draft !== undefined : draft !== undefined && saved !== undefined && !deepEqual(draft, saved);
  const update = (change: Partial<P> | ((current: P) => P)) => {
    const base = (useEditorTabs.getState().drafts[tabId] as P | undefined) ?? saved;
    if (base === undefined) return;
    editorTabs.setDraft(tabId, typeof change === "function" ? change(base) : { ...base, ...change });
  };
  return { saved, draft, current, dirty, conflict, update, draftTab };
}

export type SaveOutcome = "needs-location" | "clean" | "saved";

export function isTabDirty(store: WorkspaceStore, tabId: string): boolean {
  const draft = useEditorTabs.getState().drafts[tabId];
  if (draft === undefined) return false;
  if (isDraftId(tabId)) return !isBlankRequest(draft as RequestPayload);
  const saved = store.get(tabId)?.payload;
  return saved != null && !deepEqual(draft, saved);
}

export function saveTab(store: WorkspaceStore, tabId: string): SaveOutcome {
  if (isDraftId(tabId)) return "needs-location";
  const draft = useEditorTabs.getState().drafts[tabId];
  if (draft === undefined || !isTabDirty(store, tabId)) return "clean";
  store.updatePayload(tabId, draft as ItemPayload);
  editorTabs.dropDraft(tabId);
  return "saved";
}

// ---- sending ----

/** The spec the tab would send, built without sending. */
export function buildSpecForTab(store: WorkspaceStore, tabId: string, payload: RequestPayload, appVersion: string): SpecBuildResult {
  const { auth } = resolveAuth(store, tabId, payload.auth);
  return buildRequestSpec(payload, { requestId: "preview", appVersion, auth });
}

export const useSendingTabs = create<Record<string, true>>(() => ({}));

export async function sendTabRequest(_tabId: string): Promise<void> {}

export async function cancelRequest(_tabId: string): Promise<void> {}

export function ResponsePane({ tabId }: { tabId: string }) {
  return <div className="vl-response-standin" data-testid="response-pane" data-tab={tabId} />;
}

// ---- variables and favourites ----

export function VariableScope({ children }: { itemId: string | null; children: ReactNode }) {
  return <>{children}</>;
}

export function FavouriteStar(_props: { itemId: string; testId?: string }) {
  return null;
}
