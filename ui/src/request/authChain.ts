// Which authorization an item actually uses: its own, or by inheritance the nearest folder's or
// collection's, where an open draft of an ancestor counts over its stored payload.
import type { AuthConfig } from "../shared/records/authConfig";
import type { SyncItem } from "../sync/item";
import { ancestorsOf } from "../sync/tree";
import type { VariableResolver } from "../shared/variables/resolver";
import { effectiveAuth, type AuthChainEntry, type EffectiveAuth } from "./effectiveAuth";

export type { AuthChainEntry, EffectiveAuth };

/**
 * What the authorization routines read of a workspace. The workspace store has the first two;
 * the tab store adds its drafts and the environments their variables.
 */
export interface AuthSource {
  workspaceId: string;
  /** The item of that id; nothing for a deleted or unknown one. */
  get(id: string): SyncItem | undefined;
  /** Payloads of the drafts open in tabs, by item id. */
  drafts?: ReadonlyMap<string, unknown>;
  /** The variables an item sees: the active environment, its collection and the globals. */
  variables?: (itemId: string) => VariableResolver;
}

interface NamedAuth {
  name: string;
  auth: AuthConfig;
}

function namedAuth(payload: unknown): NamedAuth | undefined {
  if (payload === null || typeof payload !== "object") return undefined;
  const { name, auth } = payload as Partial<NamedAuth>;
  if (typeof name !== "string" || !auth || typeof auth.type !== "string") return undefined;
  return { name, auth };
}

/** The folders and collection above the item, nearest first. */
export function authChain(source: AuthSource, itemId: string): AuthChainEntry[] {
  const chain: AuthChainEntry[] = [];
  for (const item of ancestorsOf(source, itemId)) {
    if ((item.type !== "folder" && item.type !== "collection") || item.payload === null) continue;
    const named = namedAuth(source.drafts?.get(item.id)) ?? namedAuth(item.payload);
    if (named) chain.push({ id: item.id, type: item.type, ...named });
  }
  return chain;
}

export function resolveAuth(source: AuthSource, itemId: string, auth: AuthConfig): EffectiveAuth {
  return effectiveAuth(auth, auth.type === "inherit" ? authChain(source, itemId) : []);
}
