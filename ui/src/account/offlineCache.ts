import { loadRecords } from "../shared/api/loadRecords";
import type { User } from "../shared/api/records";
import type { OpenUserValues } from "../sync/localStoreTypes";

import { LAST_USER_KEY } from "./lastUser";

export { LAST_USER_KEY };

export interface OfflineCache {
  rememberUser(user: User): Promise<void>;
  forgetLastUser(): void;
  lastUser(): Promise<User | null>;
  saveMyKeys(userId: string, keys: unknown): Promise<void>;
  myKeys(userId: string): Promise<unknown>;
  saveWorkspaces(userId: string, list: unknown): Promise<void>;
  workspaces(userId: string): Promise<unknown>;
  saveWorkspaceKeys(userId: string, workspaceId: string, keys: unknown): Promise<void>;
  workspaceKeys(userId: string, workspaceId: string): Promise<unknown>;
}

/**
 * What a known user needs to work without the service. Writes that fail are dropped and reads
 * that fail answer null; callers validate what they read back.
 */
export function createOfflineCache(open: OpenUserValues, storage: () => Storage = () => localStorage): OfflineCache {
  const write = async (userId: string, name: string, value: unknown) => {
    try {
      await (await open(userId)).set(name, JSON.stringify(value));
    } catch {
      // dropped: the cache is a convenience
    }
  };
  const read = async (userId: string, name: string): Promise<unknown> => {
    try {
      const text = await (await open(userId)).get(name);
      return text === null ? null : (JSON.parse(text) as unknown);
    } catch {
      return null;
    }
  };
  return {
    async rememberUser(user) {
      try {
        storage().setItem(LAST_USER_KEY, user.id);
      } catch {
        // dropped
      }
      await write(user.id, "me", user);
    },
    forgetLastUser() {
      try {
        storage().removeItem(LAST_USER_KEY);
      } catch {
        // dropped
      }
    },
    async lastUser() {
      let id: string | null;
      try {
        id = storage().getItem(LAST_USER_KEY);
      } catch {
        return null;
      }
      if (!id) return null;
      const [saved, records] = await Promise.all([read(id, "me"), loadRecords()]);
      const cached = records.User.safeParse(saved);
      return cached.success ? cached.data : null;
    },
    saveMyKeys: (userId, keys) => write(userId, "keys.me", keys),
    myKeys: (userId) => read(userId, "keys.me"),
    saveWorkspaces: (userId, list) => write(userId, "workspaces", list),
    workspaces: (userId) => read(userId, "workspaces"),
    saveWorkspaceKeys: (userId, workspaceId, keys) => write(userId, `workspaceKeys.${workspaceId}`, keys),
    workspaceKeys: (userId, workspaceId) => read(userId, `workspaceKeys.${workspaceId}`),
  };
}
