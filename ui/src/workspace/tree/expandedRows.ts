import { create } from "zustand";
import { resetOnSignOut } from "../../shared/signOutResets";

// The tree's open rows, per workspace, kept in local storage so they stay open across restarts.

const storageKey = (workspaceId: string) => `vl.tree.${workspaceId}`;

function read(workspaceId: string): ReadonlySet<string> {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(storageKey(workspaceId)) ?? "[]");
    return new Set(Array.isArray(stored) ? stored.filter((id): id is string => typeof id === "string") : []);
  } catch {
    return new Set();
  }
}

function write(workspaceId: string, ids: ReadonlySet<string>): void {
  try {
    localStorage.setItem(storageKey(workspaceId), JSON.stringify([...ids]));
  } catch {
    // Storage refused: the rows stay open for this run only.
  }
}

const empty: ReadonlySet<string> = new Set();

export const useExpandedRowsStore = create<{ byWorkspace: Readonly<Record<string, ReadonlySet<string>>> }>(() => ({ byWorkspace: {} }));

/** The open rows of the workspace (read from storage on first use). */
export function expandedRows(workspaceId: string): ReadonlySet<string> {
  const known = useExpandedRowsStore.getState().byWorkspace[workspaceId];
  if (known) return known;
  const stored = read(workspaceId);
  useExpandedRowsStore.setState((s) => ({ byWorkspace: { ...s.byWorkspace, [workspaceId]: stored } }));
  return stored;
}

export function useExpandedRows(workspaceId: string): ReadonlySet<string> {
  return useExpandedRowsStore((s) => s.byWorkspace[workspaceId]) ?? empty;
}

function change(workspaceId: string, edit: (ids: Set<string>) => boolean): void {
  const ids = new Set(expandedRows(workspaceId));
  if (!edit(ids)) return;
  useExpandedRowsStore.setState((s) => ({ byWorkspace: { ...s.byWorkspace, [workspaceId]: ids } }));
  write(workspaceId, ids);
}

export const expandedRowActions = {
  expand(workspaceId: string, ids: Iterable<string>) {
    change(workspaceId, (set) => {
      const before = set.size;
      for (const id of ids) set.add(id);
      return set.size !== before;
    });
  },
  collapse(workspaceId: string, ids: Iterable<string>) {
    change(workspaceId, (set) => {
      let changed = false;
      for (const id of ids) changed = set.delete(id) || changed;
      return changed;
    });
  },
  toggle(workspaceId: string, id: string) {
    change(workspaceId, (set) => {
      if (!set.delete(id)) set.add(id);
      return true;
    });
  },
  reset() {
    useExpandedRowsStore.setState({ byWorkspace: {} });
  },
};
// At sign-out the tree's open rows held in memory are forgotten (the stored ones stay).
resetOnSignOut("views", expandedRowActions.reset);
