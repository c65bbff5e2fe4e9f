// The device's OAuth 2.0 tokens, per workspace: in memory from a workspace's first load until
// sign-out, and in the user's local store (encrypted like every key-value row), never synced.
import { create } from "zustand";
import { oauth2Host } from "./oauth2Host";
import { isTokenExpired, OAuth2TokenSchema, REFRESH_SKEW_MS, type OAuth2Token } from "./oauth2Token";
import { resetOnSignOut } from "../shared/signOutResets";

export interface WorkspaceTokens {
  /** Newest first. */
  tokens: OAuth2Token[];
  /** Configuration hash to the id of the token in use for it. */
  selected: Record<string, string>;
}

export interface OAuth2TokenState {
  workspaces: Record<string, WorkspaceTokens>;
}

export const useOAuth2TokenStore = create<OAuth2TokenState>(() => ({ workspaces: {} }));

const EMPTY: WorkspaceTokens = { tokens: [], selected: {} };
export const tokensRowName = (workspaceId: string) => `oauth2Tokens.${workspaceId}`;

/**
 * What one signed-in stretch holds. Sign-out starts a new one; loads and writes still running
 * for the old one finish against it, so nothing of a previous user reaches the next.
 */
interface Memory {
  workspaces: Map<string, WorkspaceTokens>;
  loads: Map<string, Promise<void>>;
  /** The keys of `loads` that have finished. */
  loaded: Set<string>;
}
const newMemory = (): Memory => ({ workspaces: new Map(), loads: new Map(), loaded: new Set() });
let memory = newMemory();
let writes: Promise<void> = Promise.resolve();

function publish(from: Memory): void {
  if (from === memory) useOAuth2TokenStore.setState({ workspaces: Object.fromEntries(from.workspaces) });
}

/** A stored row read leniently: each part that does not fit reads as empty; broken tokens are dropped. */
export function readStoredTokens(text: string | null): WorkspaceTokens {
  if (text === null) return EMPTY;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return EMPTY;
  }
  const record = value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const tokens = Array.isArray(record["tokens"])
    ? record["tokens"].flatMap((t) => {
        const parsed = OAuth2TokenSchema.safeParse(t);
        return parsed.success ? [parsed.data as OAuth2Token] : [];
      })
    : [];
  const stored = record["selected"];
  const selected: Record<string, string> = {};
  if (stored !== null && typeof stored === "object" && !Array.isArray(stored)) {
    for (const [hash, id] of Object.entries(stored)) if (typeof id === "string") selected[hash] = id;
  }
  return { tokens, selected };
}

function loadInto(mem: Memory, userId: string, workspaceId: string): Promise<void> {
  const key = `${userId}:${workspaceId}`;
  let load = mem.loads.get(key);
  if (!load) {
    load = (async () => {
      let stored = EMPTY;
      try {
        stored = readStoredTokens(await (await oauth2Host().values(userId)).get(tokensRowName(workspaceId)));
      } catch {
        // a failed read leaves what is in memory
      }
      const held = mem.workspaces.get(workspaceId) ?? EMPTY;
      const ids = new Set(held.tokens.map((t) => t.id));
      mem.workspaces.set(workspaceId, {
        tokens: [...held.tokens, ...stored.tokens.filter((t) => !ids.has(t.id))],
        selected: { ...stored.selected, ...held.selected },
      });
      publish(mem);
      mem.loaded.add(key);
    })();
    mem.loads.set(key, load);
  }
  return load;
}

/** Replaces the workspace's state in memory, then queues a write of the whole record. */
function change(userId: string, workspaceId: string, next: (current: WorkspaceTokens) => WorkspaceTokens | null): void {
  const mem = memory;
  const updated = next(mem.workspaces.get(workspaceId) ?? EMPTY);
  if (updated === null) return;
  mem.workspaces.set(workspaceId, updated);
  publish(mem);
  // The stored row is read (and merged) before the first write, so a write never drops tokens
  // that were stored but not yet loaded.
  writes = writes
    .then(() => loadInto(mem, userId, workspaceId))
    .then(async () => {
      const record = mem.workspaces.get(workspaceId) ?? EMPTY;
      await (await oauth2Host().values(userId)).set(tokensRowName(workspaceId), JSON.stringify(record));
    })
    .catch(() => undefined);
}

function tokenFor(workspaceId: string, configHash: string): OAuth2Token | null {
  const state = memory.workspaces.get(workspaceId) ?? EMPTY;
  const chosen = state.selected[configHash];
  const selected = chosen === undefined ? undefined : state.tokens.find((t) => t.id === chosen);
  if (selected) return selected;
  let newest: OAuth2Token | null = null;
  for (const token of state.tokens) {
    if (token.configHash === configHash && (!newest || token.createdAt > newest.createdAt)) newest = token;
  }
  return newest;
}

export const oauth2TokenActions = {
  /** Once per user and workspace until sign-out: merges the stored row into memory. */
  load: (userId: string, workspaceId: string): Promise<void> => loadInto(memory, userId, workspaceId),
  /** Whether that load has finished (a send then need not wait for it). */
  isLoaded: (userId: string, workspaceId: string): boolean => memory.loaded.has(`${userId}:${workspaceId}`),
  list: (workspaceId: string): OAuth2Token[] => (memory.workspaces.get(workspaceId) ?? EMPTY).tokens,
  tokenFor,
  add(userId: string, workspaceId: string, token: OAuth2Token): void {
    change(userId, workspaceId, (s) => ({
      tokens: [token, ...s.tokens.filter((t) => t.id !== token.id)],
      selected: { ...s.selected, [token.configHash]: token.id },
    }));
  },
  update(userId: string, workspaceId: string, token: OAuth2Token): void {
    change(userId, workspaceId, (s) =>
      s.tokens.some((t) => t.id === token.id) ? { ...s, tokens: s.tokens.map((t) => (t.id === token.id ? token : t)) } : null,
    );
  },
  select(userId: string, workspaceId: string, configHash: string, tokenId: string | null): void {
    change(userId, workspaceId, (s) => {
      const selected = { ...s.selected };
      if (tokenId === null) delete selected[configHash];
      else selected[configHash] = tokenId;
      return { ...s, selected };
    });
  },
  remove(userId: string, workspaceId: string, tokenId: string): void {
    change(userId, workspaceId, (s) => ({
      tokens: s.tokens.filter((t) => t.id !== tokenId),
      selected: Object.fromEntries(Object.entries(s.selected).filter(([, id]) => id !== tokenId)),
    }));
  },
  isExpired: (token: OAuth2Token, now = Date.now()): boolean => isTokenExpired(token, now, REFRESH_SKEW_MS),
  /** Waits until every write queued so far has been tried. */
  flush: (): Promise<void> => writes,
};

/** At sign-out: forgets every token in memory and which workspaces were loaded. */
export function resetOAuth2Tokens(): void {
  memory = newMemory();
  useOAuth2TokenStore.setState({ workspaces: {} });
}
resetOnSignOut("oauth2", resetOAuth2Tokens);
