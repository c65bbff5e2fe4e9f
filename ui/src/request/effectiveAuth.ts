import type { AuthConfig } from "../shared/records/authConfig";
import { defaultAuth } from "../shared/records/authConfig";

/** A folder or collection above an item, nearest first. */
export interface AuthChainEntry {
  id: string;
  type: "collection" | "folder";
  name: string;
  auth: AuthConfig;
}

export interface EffectiveAuth {
  /** Never of type inherit. */
  auth: AuthConfig;
  /** The item whose authorization is inherited; null for the item's own or none at all. */
  source: { id: string; type: "collection" | "folder"; name: string } | null;
}

export function effectiveAuth(auth: AuthConfig, ancestors: readonly AuthChainEntry[]): EffectiveAuth {
  if (auth.type !== "inherit") return { auth, source: null };
  const from = ancestors.find((ancestor) => ancestor.auth.type !== "inherit");
  if (!from) return { auth: defaultAuth("none"), source: null };
  return { auth: from.auth, source: { id: from.id, type: from.type, name: from.name } };
}
