// What each request tab shows in its response area, by tab id. No entry: nothing sent yet.
import { create } from "zustand";
import type { HttpSendResult } from "../../shared/http";
import type { TestResult } from "../../request/scriptRun";
import { resetOnSignOut } from "../../shared/signOutResets";

export interface ScriptRunError {
  phase: "pre" | "post";
  message: string;
  scriptName: string;
}

export type TabResponseState =
  | { status: "loading"; requestId: string; startedAt: number }
  | {
      status: "done";
      result: HttpSendResult;
      receivedAt: number;
      timeoutMs?: number;
      fromHistory?: boolean;
      scripts?: { tests: TestResult[]; error?: ScriptRunError };
    };

export interface ResponseState {
  responses: Readonly<Record<string, TabResponseState>>;
}

export const useResponseStore = create<ResponseState>(() => ({ responses: {} }));

type Loading = Extract<TabResponseState, { status: "loading" }>;

/** A send's loading state reaches the views only once the send has taken this long. */
export const LOADING_SHOWN_AFTER_MS = 100;

/**
 * Sends begun and not yet shown as loading, by tab. Until a send has taken a moment, the views
 * keep what they show: a quick answer then replaces the last one without a loading state drawn
 * (and the editor and the response pane drawn twice) in between. Everything else reads the
 * tab's state as loading from the send's start.
 */
const unshown = new Map<string, Loading>();

export function getResponseState(tabId: string): TabResponseState | undefined {
  return unshown.get(tabId) ?? useResponseStore.getState().responses[tabId];
}

/** Sets the tab's state to loading for a send just begun; the views show it after `LOADING_SHOWN_AFTER_MS`. */
export function setSendBegun(tabId: string, state: Loading): void {
  unshown.set(tabId, state);
  setTimeout(() => {
    if (unshown.get(tabId) === state) setResponseState(tabId, state);
  }, LOADING_SHOWN_AFTER_MS);
}

/** Sets the tab's state, or clears it when none is given. */
export function setResponseState(tabId: string, state?: TabResponseState): void {
  unshown.delete(tabId);
  useResponseStore.setState(({ responses }) => {
    const next = { ...responses };
    if (state) next[tabId] = state;
    else delete next[tabId];
    return { responses: next };
  });
}

/** Drafts saved while a send from them was in flight, to the item each became. */
const movedTo = new Map<string, string>();

/** The tab a send begun in `tabId` now answers to: the saved item's, when the draft was saved meanwhile. */
export function tabOfSend(tabId: string): string {
  let id = tabId;
  for (let next = movedTo.get(id); next !== undefined; next = movedTo.get(id)) id = next;
  return id;
}

/** When a draft becomes a saved item: its response goes with it to the item's id. */
export function moveResponseState(fromTabId: string, toTabId: string): void {
  const state = getResponseState(fromTabId);
  if (!state || fromTabId === toTabId) return;
  if (state.status === "loading") movedTo.set(fromTabId, toTabId);
  const begun = unshown.get(fromTabId);
  unshown.delete(fromTabId);
  useResponseStore.setState(({ responses }) => {
    const next = { ...responses };
    const shown = next[fromTabId];
    delete next[fromTabId];
    if (shown) next[toTabId] = shown;
    return { responses: next };
  });
  if (begun) setSendBegun(toTabId, begun);
}

/** At sign-out: no response of one user is left for the next. */
export function resetResponses(): void {
  unshown.clear();
  movedTo.clear();
  useResponseStore.setState({ responses: {} });
}
resetOnSignOut("responses", resetResponses);

/** The tab's state while it is the loading state of this send. */
export function isCurrentSend(tabId: string, requestId: string): boolean {
  const state = getResponseState(tabId);
  return state?.status === "loading" && state.requestId === requestId;
}
