// The user's favourite items of the open workspace: shown at once from the device's cache, then
// replaced by the service's list; a toggle shows at once and is undone when the service refuses it.
import { create } from "zustand";
import type { ApiClient } from "../../shared/api/client";
import type { LocalStore } from "../../sync/localStoreTypes";
import { resetOnSignOut } from "../../shared/signOutResets";

/** Where the favourites come from: the service, and the device's cache of them. */
export interface FavouritesSource {
  api: Pick<ApiClient, "favourites">;
  /** The favourites table of the user's local store. */
  cache: () => Promise<LocalStore["favourites"]>;
}

export interface FavouritesOwner {
  userId: string;
  workspaceId: string;
}

interface FavouritesState {
  owner: FavouritesOwner | null;
  ids: ReadonlySet<string>;
}

export const useFavouritesStore = create<FavouritesState>(() => ({ owner: null, ids: new Set() }));

/** Per item, what the service holds as far as this device knows, and the toggles not yet answered. */
interface ItemCalls {
  confirmed: boolean;
  pending: number;
  chain: Promise<unknown>;
}

let source: FavouritesSource | null = null;
let calls = new Map<string, ItemCalls>();

const sameOwner = (a: FavouritesOwner | null, b: FavouritesOwner | null) =>
  a !== null && b !== null && a.userId === b.userId && a.workspaceId === b.workspaceId;

// Cache writes land in the order they were made; a failed one changes nothing.
let cacheWrites: Promise<void> = Promise.resolve();

function writeCache(from: FavouritesSource, owner: FavouritesOwner, ids: ReadonlySet<string>): Promise<void> {
  const list = [...ids];
  cacheWrites = cacheWrites.then(() => from.cache().then((cache) => cache.replace(owner.workspaceId, list))).catch(() => undefined);
  return cacheWrites;
}

function setMember(id: string, member: boolean): Promise<void> {
  const { owner, ids } = useFavouritesStore.getState();
  if (!owner || !source || ids.has(id) === member) return Promise.resolve();
  const next = new Set(ids);
  if (member) next.add(id);
  else next.delete(id);
  useFavouritesStore.setState({ ids: next });
  return writeCache(source, owner, next);
}

export const favouritesActions = {
  /** Loads a workspace's favourites: the cached ones first, then the service's. */
  async load(userId: string, workspaceId: string, from: FavouritesSource): Promise<void> {
    const owner = { userId, workspaceId };
    source = from;
    calls = new Map();
    useFavouritesStore.setState({ owner, ids: new Set() });
    const current = () => sameOwner(useFavouritesStore.getState().owner, owner) && source === from;

    const cached = await from
      .cache()
      .then((cache) => cache.list(workspaceId))
      .catch(() => [] as string[]);
    if (current()) useFavouritesStore.setState({ ids: new Set(cached) });

    let listed: string[];
    try {
      listed = (await from.api.favourites.list(workspaceId)).favourites.map((f) => f.itemId);
    } catch {
      return; // offline or refused: the cache stands
    }
    if (!current()) return;
    const ids = new Set(listed);
    for (const [id, item] of calls) item.confirmed = ids.has(id);
    // A toggle still on its way keeps what the user asked for.
    const shown = useFavouritesStore.getState().ids;
    for (const [id, item] of calls) {
      if (item.pending === 0) continue;
      if (shown.has(id)) ids.add(id);
      else ids.delete(id);
    }
    useFavouritesStore.setState({ ids });
    await writeCache(from, owner, ids);
  },

  /**
   * Adds or removes a favourite at once and tells the service. Calls for one item go one after
   * the other; a failure puts back what the service holds, unless a later toggle of the same
   * item is still on its way (its own answer decides then).
   */
  toggle(itemId: string): Promise<void> {
    const { owner, ids } = useFavouritesStore.getState();
    const from = source;
    if (!owner || !from) return Promise.resolve();
    const adding = !ids.has(itemId);
    const item = calls.get(itemId) ?? { confirmed: ids.has(itemId), pending: 0, chain: Promise.resolve() };
    calls.set(itemId, item);
    const itemsOfCall = calls;
    item.pending += 1;
    const written = setMember(itemId, adding);

    const call = () => (adding ? from.api.favourites.add(itemId) : from.api.favourites.remove(itemId));
    const done = item.chain.then(call).then(
      () => {
        item.pending -= 1;
        item.confirmed = adding;
      },
      () => {
        item.pending -= 1;
        const stillOwner = sameOwner(useFavouritesStore.getState().owner, owner) && calls === itemsOfCall;
        if (stillOwner && item.pending === 0) return setMember(itemId, item.confirmed);
      },
    );
    item.chain = done;
    return Promise.all([written, done]).then(() => cacheWrites);
  },

  /** Forgets the favourites, at sign-out. */
  reset(): void {
    source = null;
    calls = new Map();
    useFavouritesStore.setState({ owner: null, ids: new Set() });
  },
};
resetOnSignOut("tabs", () => favouritesActions.reset());

/** Whether the item is a favourite; the view renders again when that changes. */
export function useIsFavourite(itemId: string): boolean {
  return useFavouritesStore((s) => s.ids.has(itemId));
}
