// What the request editors take from the tab store, typed for the payload each edits.
import { useCallback } from "react";
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { useEditingState as useTabEditingState, type EditingState as TabEditingState } from "../editing";
import { tabActions, useTabStore } from "../tabs";

export interface EditingState<P> extends Omit<TabEditingState, "saved" | "draft" | "current" | "update"> {
  saved: P | undefined;
  draft: P | undefined;
  current: P | undefined;
  update: (change: Partial<P> | ((current: P) => P)) => void;
}

/** The tab's editing state, for a tab whose payload is a `P`. */
export function useEditingState<P extends ItemPayload>(store: WorkspaceStore, tabId: string): EditingState<P> {
  return useTabEditingState(store, tabId) as unknown as EditingState<P>;
}

/** A choice the editor remembers per tab in the tab store (its section, the script phase). */
export function useRememberedChoice<V extends string>(key: string, fallback: V): [V, (value: V) => void] {
  const value = useTabStore((s) => s.subTabs[key]) as V | undefined;
  const choose = useCallback((next: V) => tabActions.setSubTab(key, next), [key]);
  return [value ?? fallback, choose];
}
