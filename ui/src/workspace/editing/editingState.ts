// The editing-state rules every item editor shares: what a tab's saved and current payloads are,
// when it is dirty, saving it, and the drop of a draft that equals what is stored.
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { deepEqual } from "../../sync/outbox";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { isDraftId, tabActions, useTabStore } from "../tabs/tabStore";

export { deepEqual };

/** What the editing rules read of the workspace store. */
export type EditingStore = Pick<WorkspaceStore, "get" | "updatePayload" | "hasPendingChanges">;

export const GLOBALS_PREFIX = "globals:";
export const isGlobalsTab = (tabId: string): boolean => tabId.startsWith(GLOBALS_PREFIX);

/**
 * The globals of a workspace as the environments keep them, and their save. Until the
 * environments are wired in, the globals tab has no saved payload.
 */
export interface GlobalsSource {
  saved(tabId: string): ItemPayload | undefined;
  save(tabId: string, payload: ItemPayload): void;
}
let globals: GlobalsSource = { saved: () => undefined, save: () => undefined };
export function configureGlobalsSource(source: GlobalsSource): void {
  globals = source;
}

/** The stored payload of the tab's item; the globals record for the globals tab; nothing for a draft tab. */
export function savedPayload(store: EditingStore, tabId: string): ItemPayload | undefined {
  if (isDraftId(tabId)) return undefined;
  if (isGlobalsTab(tabId)) return globals.saved(tabId);
  return store.get(tabId)?.payload ?? undefined;
}

export function currentPayload(store: EditingStore, tabId: string): ItemPayload | undefined {
  return useTabStore.getState().drafts[tabId] ?? savedPayload(store, tabId);
}

/** What a send takes: a draft tab's draft, or a request item's current payload. */
export function requestPayloadForTab(store: EditingStore, tabId: string): RequestPayload | undefined {
  if (isDraftId(tabId)) return useTabStore.getState().drafts[tabId] as RequestPayload | undefined;
  if (store.get(tabId)?.type !== "request") return undefined;
  return currentPayload(store, tabId) as RequestPayload | undefined;
}

export function isBlankRequest(payload: RequestPayload): boolean {
  return (
    payload.url === "" &&
    payload.body.mode === "none" &&
    payload.params.length === 0 &&
    payload.headers.length === 0 &&
    payload.auth.type === "inherit"
  );
}

/**
 * Whether a draft differs from the stored payload. Both are replaced, never changed, so the answer
 * is kept per pair: the tab bar asks for every open tab on each key typed in one of them.
 */
const compared = new WeakMap<ItemPayload, { saved: ItemPayload; differs: boolean }>();
export function draftDiffers(draft: ItemPayload, saved: ItemPayload): boolean {
  const known = compared.get(draft);
  if (known?.saved === saved) return known.differs;
  const differs = !deepEqual(draft, saved);
  compared.set(draft, { saved, differs });
  return differs;
}

/** Whether closing the tab would lose something: a draft tab's non-blank draft, an item's changed one. */
export function isTabDirty(store: EditingStore, tabId: string): boolean {
  const draft = useTabStore.getState().drafts[tabId];
  if (!draft) return false;
  if (isDraftId(tabId)) return !isBlankRequest(draft as RequestPayload);
  const saved = savedPayload(store, tabId);
  return saved !== undefined && draftDiffers(draft, saved);
}

export type SaveResult = "needs-location" | "clean" | "saved" | "view-only";

/**
 * Hands the tab's draft to the store; a draft tab must first be given a place. Without the right
 * to edit items nothing is saved but the globals, which are the user's own on this device.
 */
export function saveTab(store: EditingStore, tabId: string, canEditItems: boolean): SaveResult {
  if (!canEditItems && !isGlobalsTab(tabId)) return "view-only";
  if (isDraftId(tabId)) return "needs-location";
  const draft = useTabStore.getState().drafts[tabId];
  if (!draft || !isTabDirty(store, tabId)) return "clean";
  if (isGlobalsTab(tabId)) globals.save(tabId, draft);
  else store.updatePayload(tabId, draft);
  return "saved";
}

/**
 * Drops an item tab's draft once it equals the stored payload, nothing is pending for the item
 * and the tab is not marked in conflict: an undone edit, or a save the service confirmed.
 */
export function dropSettledDraft(store: EditingStore, tabId: string): boolean {
  if (isDraftId(tabId)) return false;
  const { drafts, conflicts } = useTabStore.getState();
  const draft = drafts[tabId];
  if (!draft || conflicts[tabId]) return false;
  const saved = savedPayload(store, tabId);
  if (saved === undefined || draftDiffers(draft, saved)) return false;
  if (!isGlobalsTab(tabId) && store.hasPendingChanges(tabId)) return false;
  tabActions.clearDraft(tabId);
  return true;
}

let focusUrlTab: string | null = null;

/** Remembers a tab whose editor should focus its URL field when it shows. */
export function markFocusUrl(tabId: string): void {
  focusUrlTab = tabId;
}

/** True once for the remembered tab, which is then forgotten. */
export function consumeFocusUrl(tabId: string): boolean {
  if (focusUrlTab !== tabId) return false;
  focusUrlTab = null;
  return true;
}
