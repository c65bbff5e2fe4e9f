// Where the contents of draft tabs are kept: the key-value rows of the user's local store, which
// are encrypted under the local database key. The service container's by default; tests put a
// local store of their own in.
import { getServices } from "../../account/session";
import type { UserValues } from "../../sync/localStoreTypes";

export interface DraftStorage {
  values(userId: string): Promise<UserValues>;
}

const fromServices: DraftStorage = { values: (userId) => getServices().parts.openUserValues(userId) };
let given: DraftStorage | null = null;

/** Replaces the storage; `null` puts the service container's back. */
export function configureDraftStorage(storage: DraftStorage | null): void {
  given = storage;
}

export function draftStorage(): DraftStorage {
  return given ?? fromServices;
}
