// Which environment is active, and the globals: one variable list per user and workspace that
// stays on this device, in the local store's key-value rows.
import { getServices } from "../../account/session";
import type { UserValues } from "../../sync/localStoreTypes";
import type { EnvironmentPayload } from "../../shared/records/environmentPayload";
import { VariableRowSchema, type VariableRow } from "../../shared/records/rows";
import { validateRecord } from "../../shared/records/validation";
import { configureGlobalsSource } from "../editing/editingState";
import { defaultGlobals, resetEnvironments, useEnvironmentStore, type Owner } from "./environmentState";

export { SECRET_MASK } from "../../shared/ui/variables/secretMask";

export { defaultGlobals, useEnvironmentStore, type EnvironmentState, type Owner } from "./environmentState";

const GLOBALS_TAB_PREFIX = "globals:";
export const globalsTabId = (workspaceId: string) => `${GLOBALS_TAB_PREFIX}${workspaceId}`;
export const isGlobalsTabId = (tabId: string) => tabId.startsWith(GLOBALS_TAB_PREFIX);

export const activeEnvKey = (userId: string, workspaceId: string) => `vl.activeEnv.${userId}.${workspaceId}`;
export const legacyGlobalsKey = (userId: string, workspaceId: string) => `vl.globals.${userId}.${workspaceId}`;
export const globalsRowName = (workspaceId: string) => `globals.${workspaceId}`;

/** What the store reaches outside itself; tests put a real local store of their own in. */
export interface EnvironmentHost {
  values(userId: string): Promise<UserValues>;
  storage(): Storage;
}

const defaultHost: EnvironmentHost = {
  values: (userId) => getServices().parts.openUserValues(userId),
  storage: () => localStorage,
};
let host: EnvironmentHost = defaultHost;

/** Replaces the host; `null` puts the default back. */
export function configureEnvironmentHost(parts: Partial<EnvironmentHost> | null): void {
  host = parts ? { ...defaultHost, ...parts } : defaultHost;
}

const sameOwner = (a: Owner | null, b: Owner) => a !== null && a.userId === b.userId && a.workspaceId === b.workspaceId;

function readActive(storage: Storage, key: string): string | null {
  try {
    const text = storage.getItem(key);
    if (text === null) return null;
    const value: unknown = JSON.parse(text);
    return typeof value === "string" ? value : null;
  } catch {
    return null;
  }
}

/**
 * The globals of a stored variables list: its rows that validate, each on its own, so one bad row
 * loses only itself; anything that is not a list gives the defaults.
 */
export function parseGlobals(text: string | null): EnvironmentPayload {
  if (text === null) return defaultGlobals;
  let rows: unknown;
  try {
    rows = JSON.parse(text);
  } catch {
    return defaultGlobals;
  }
  if (!Array.isArray(rows)) return defaultGlobals;
  const variables = rows.flatMap((row: unknown) => {
    const result = validateRecord(VariableRowSchema, row);
    return result.ok ? [result.value] : [];
  });
  return { ...defaultGlobals, variables };
}

/**
 * Reads the globals of one user and workspace into the store. A legacy local-storage entry is
 * moved into the key-value row first; it is removed only once the row is written, so a failed
 * write loses nothing and the move is tried again on a later start.
 */
export async function loadGlobals(userId: string, workspaceId: string): Promise<void> {
  const owner = { userId, workspaceId };
  try {
    const values = await host.values(userId);
    const storage = host.storage();
    const legacyKey = legacyGlobalsKey(userId, workspaceId);
    const legacy = storage.getItem(legacyKey);
    let text: string | null;
    if (legacy !== null) {
      text = legacy;
      try {
        await values.set(globalsRowName(workspaceId), legacy);
        storage.removeItem(legacyKey);
      } catch {
        // kept for the next start; this session shows what it holds
      }
    } else {
      text = await values.get(globalsRowName(workspaceId));
    }
    if (!sameOwner(useEnvironmentStore.getState().owner, owner)) return;
    const stored = parseGlobals(text);
    const { globals, globalsSavedEarly } = useEnvironmentStore.getState();
    useEnvironmentStore.setState({ globals: stored, globalsLoaded: true, globalsSavedEarly: false });
    if (globalsSavedEarly) await environmentActions.saveGlobals(overStored(stored.variables, globals.variables));
  } catch {
    // the defaults stay, and what was saved meanwhile holds for this session
  }
}

/**
 * Globals saved before the stored ones were read (a script's write-back as the workspace opens)
 * were made from an empty list: each of their rows replaces the stored row of its key, or follows
 * the stored rows.
 */
function overStored(stored: readonly VariableRow[], early: readonly VariableRow[]): VariableRow[] {
  const byKey = new Map(early.map((row) => [row.key, row]));
  const merged = stored.map((row) => {
    const replacement = byKey.get(row.key);
    byKey.delete(row.key);
    return replacement ?? row;
  });
  return [...merged, ...byKey.values()];
}

let lastWrite: Promise<void> = Promise.resolve();

export const environmentActions = {
  /** For the workspace that opens: the active id from this device, the globals in the background. */
  hydrate(userId: string, workspaceId: string): Promise<void> {
    let activeEnvId: string | null = null;
    try {
      activeEnvId = readActive(host.storage(), activeEnvKey(userId, workspaceId));
    } catch {
      // no storage: nothing is active
    }
    useEnvironmentStore.setState({ owner: { userId, workspaceId }, activeEnvId, globals: defaultGlobals, globalsLoaded: false, globalsSavedEarly: false });
    return loadGlobals(userId, workspaceId);
  },

  setActive(envId: string | null): void {
    const { owner } = useEnvironmentStore.getState();
    if (!owner) return;
    useEnvironmentStore.setState({ activeEnvId: envId });
    try {
      const key = activeEnvKey(owner.userId, owner.workspaceId);
      if (envId === null) host.storage().removeItem(key);
      else host.storage().setItem(key, JSON.stringify(envId));
    } catch {
      // the choice holds for this session
    }
  },

  /** The globals change at once; the row is written in the background. */
  saveGlobals(variables: readonly VariableRow[]): Promise<void> {
    const { owner, globalsLoaded } = useEnvironmentStore.getState();
    if (!owner) return Promise.resolve();
    const list = variables.map((row) => ({ ...row }));
    useEnvironmentStore.setState({ globals: { ...defaultGlobals, variables: list } });
    if (!globalsLoaded) {
      useEnvironmentStore.setState({ globalsSavedEarly: true });
      return lastWrite;
    }
    const { userId, workspaceId } = owner;
    const text = JSON.stringify(list);
    lastWrite = lastWrite.then(async () => {
      try {
        await (await host.values(userId)).set(globalsRowName(workspaceId), text);
        // A legacy entry whose move failed must not come back over what was saved since.
        host.storage().removeItem(legacyGlobalsKey(userId, workspaceId));
      } catch {
        // ignored: the globals hold for this session
      }
    });
    return lastWrite;
  },

  reset: resetEnvironments,
};

export const saveGlobals = (variables: readonly VariableRow[]) => environmentActions.saveGlobals(variables);
export { resetEnvironments };

// The tabs read and save the globals tab's record here.
configureGlobalsSource({
  saved: () => useEnvironmentStore.getState().globals,
  save: (_tabId, payload) => void saveGlobals((payload as EnvironmentPayload).variables),
});
