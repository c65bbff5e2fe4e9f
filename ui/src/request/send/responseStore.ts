// What each request tab shows in its response area, by tab id. No entry: nothing sent yet.
import { create } from "zustand";
import type { HttpSendResult } from "../../shared/http";
import type { TestResult } from "../scriptRun";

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

export function getResponseState(tabId: string): TabResponseState | undefined {
  return useResponseStore.getState().responses[tabId];
}

/** Sets the tab's state, or clears it when none is given. */
export function setResponseState(tabId: string, state?: TabResponseState): void {
  useResponseStore.setState(({ responses }) => {
    const next = { ...responses };
    if (state) next[tabId] = state;
    else delete next[tabId];
    return { responses: next };
  });
}

/** When a draft becomes a saved item: its response goes with it to the item's id. */
export function moveResponseState(fromTabId: string, toTabId: string): void {
  const state = getResponseState(fromTabId);
  if (!state || fromTabId === toTabId) return;
  useResponseStore.setState(({ responses }) => {
    const next = { ...responses, [toTabId]: state };
    delete next[fromTabId];
    return { responses: next };
  });
}

/** At sign-out: no response of one user is left for the next. */
export function resetResponses(): void {
  useResponseStore.setState({ responses: {} });
}

/** The tab's state while it is the loading state of this send. */
export function isCurrentSend(tabId: string, requestId: string): boolean {
  const state = getResponseState(tabId);
  return state?.status === "loading" && state.requestId === requestId;
}
