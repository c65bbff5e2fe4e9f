// The scripts of one Send, in run order: the collection, the folders from the outermost in, then
// the request.
import type { ItemScripts } from "../shared/records/itemScripts";
import type { RequestPayload } from "../shared/records/requestPayload";
import type { SyncItem } from "../sync/item";
import { ancestorsOf } from "../sync/tree";

import type { ScriptChain, ScriptRef } from "../request/sendPipeline";

export type { ScriptChain, ScriptRef };

/** What scriptChain reads of the workspace: its items and the payloads of open drafts. */
export interface ScriptChainSource {
  items: readonly SyncItem[];
  /** Draft payloads by item id; the drafts of the tab store. */
  drafts: ReadonlyMap<string, unknown>;
}

interface Named {
  name: string;
  scripts: ItemScripts;
}

function namedScripts(payload: unknown): Named | undefined {
  if (payload === null || typeof payload !== "object") return undefined;
  const { name, scripts } = payload as Partial<Named>;
  if (typeof name !== "string" || !scripts) return undefined;
  return { name, scripts };
}

export function scriptChain(store: ScriptChainSource, itemId: string, request: RequestPayload): ScriptChain {
  const byId = new Map(store.items.filter((item) => !item.deleted).map((item) => [item.id, item]));
  const entries: (Named & { itemId: string })[] = [];
  const ancestors = ancestorsOf(byId, itemId)
    .filter((item) => (item.type === "folder" || item.type === "collection") && item.payload !== null)
    .reverse();
  for (const item of ancestors) {
    const named = namedScripts(store.drafts.get(item.id)) ?? namedScripts(item.payload);
    if (named) entries.push({ itemId: item.id, ...named });
  }
  entries.push({ itemId, name: request.name, scripts: request.scripts });
  return {
    pre: entries.map((e) => ({ itemId: e.itemId, name: e.name, code: e.scripts.preRequest })),
    post: entries.map((e) => ({ itemId: e.itemId, name: e.name, code: e.scripts.postResponse })),
  };
}

export function hasScripts(chain: ScriptChain): boolean {
  return [...chain.pre, ...chain.post].some((ref) => ref.code.trim() !== "");
}
