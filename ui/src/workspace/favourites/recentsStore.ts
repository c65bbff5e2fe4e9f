// The requests the user last worked on, per workspace, most recent first; kept on this device only.
import { create } from "zustand";
import { resetOnSignOut } from "../../shared/signOutResets";

export const RECENTS_LIMIT = 10;

export const recentsKey = (userId: string, workspaceId: string) => `vl.recent.${userId}.${workspaceId}`;

interface RecentsState {
  byWorkspace: Readonly<Record<string, readonly string[]>>;
}

export const useRecentsStore = create<RecentsState>(() => ({ byWorkspace: {} }));

/** The stored list: its texts only; anything unreadable gives an empty list. */
export function readRecents(storage: Pick<Storage, "getItem">, key: string): string[] {
  try {
    const value: unknown = JSON.parse(storage.getItem(key) ?? "[]");
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === "string").slice(0, RECENTS_LIMIT) : [];
  } catch {
    return [];
  }
}

const setList = (workspaceId: string, list: readonly string[]) =>
  useRecentsStore.setState((s) => ({ byWorkspace: { ...s.byWorkspace, [workspaceId]: list } }));

export const recentsActions = {
  load(userId: string, workspaceId: string, storage: Pick<Storage, "getItem"> = globalThis.localStorage): void {
    setList(workspaceId, readRecents(storage, recentsKey(userId, workspaceId)));
  },

  /** Moves the request to the front (adding it), keeps the newest ten and stores them. */
  touch(userId: string, workspaceId: string, itemId: string, storage: Pick<Storage, "setItem"> = globalThis.localStorage): void {
    const list = useRecentsStore.getState().byWorkspace[workspaceId] ?? [];
    if (list[0] === itemId) return;
    const next = [itemId, ...list.filter((id) => id !== itemId)].slice(0, RECENTS_LIMIT);
    setList(workspaceId, next);
    try {
      storage.setItem(recentsKey(userId, workspaceId), JSON.stringify(next));
    } catch {
      // kept for this run only
    }
  },

  /** Forgets every list, at sign-out. */
  reset(): void {
    useRecentsStore.setState({ byWorkspace: {} });
  },
};
resetOnSignOut("tabs", () => recentsActions.reset());

const NONE: readonly string[] = [];

export function useRecents(workspaceId: string): readonly string[] {
  return useRecentsStore((s) => s.byWorkspace[workspaceId] ?? NONE);
}
