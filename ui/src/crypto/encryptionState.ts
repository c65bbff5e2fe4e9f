// Whether the signed-in user's encryption needs set-up, is locked or is unlocked; the unlocked
// private key; loading a workspace's keys into the ring, with the local copy for offline use.
import { ApiError } from "../shared/api/apiError";
import { UserKeyMaterial } from "../shared/records/keyMaterial";
import { WorkspaceKeyList } from "../shared/api/records";
import type { SecureStore } from "../platform/bridgeTypes";
import type { z } from "zod";
import { fromBase64, toBase64, wipe } from "./bytes";
import { keyRing as sharedKeyRing, openSealedWorkspaceKey, sealWorkspaceKey, type KeyRing } from "./keyRing";
import { matchesPublicKey } from "./userKeys";

export type EncryptionStatus = "needsSetup" | "locked" | "unlocked";

export interface UnlockedKeys {
  userId: string;
  publicKey: string;
  privateKey: Uint8Array;
}

/** The local store's key-value rows, where the last fetched key records are kept. */
export interface KeyValueRows {
  get(name: string): Promise<string | null>;
  set(name: string, value: string): Promise<void>;
}

/** The service calls used here (the service client's `keys` and `workspaceKeys`). */
export interface KeyService {
  keys: { getMine(): Promise<UserKeyMaterial> };
  workspaceKeys: { getMine(workspaceId: string): Promise<WorkspaceKeyList> };
}

export interface EncryptionServices {
  secureStore: SecureStore;
  api: KeyService;
  /** The key-value rows of the given user's local store. */
  kv(userId: string): Promise<KeyValueRows>;
  keyRing?: KeyRing;
}

export const LOCKED = "Encryption is locked";
export const privateKeyName = (userId: string): string => `vl.userPrivateKey.${userId}`;
const KEY_MATERIAL_ROW = "keys.me";
const workspaceKeysRow = (workspaceId: string) => `workspaceKeys.${workspaceId}`;

const isOffline = (error: unknown): boolean => error instanceof ApiError && error.status === 0;

export function createEncryptionState(services: EncryptionServices) {
  const ring = services.keyRing ?? sharedKeyRing;
  let unlocked: UnlockedKeys | null = null;

  /**
   * Fetches a record and keeps its copy in the user's rows; offline, the kept copy stands in.
   * The copy only serves offline use: failing to open the rows or to write it does not fail the call.
   */
  async function fetchWithCopy<T>(userId: string, row: string, fetch: () => Promise<T>, schema: z.ZodType<T>): Promise<T> {
    const rows = () => services.kv(userId).catch(() => null);
    let fresh: T;
    try {
      fresh = await fetch();
    } catch (error) {
      if (!isOffline(error)) throw error;
      const saved = await (await rows())?.get(row).catch(() => null);
      const parsed = saved == null ? null : schema.safeParse(safeJson(saved));
      if (!parsed?.success) throw error;
      return parsed.data;
    }
    // Written behind the answer: the caller does not wait for the local store to open.
    void rows().then((r) => r?.set(row, JSON.stringify(fresh)).catch(() => undefined));
    return fresh;
  }

  async function readStoredKey(userId: string): Promise<string | null> {
    try {
      return await services.secureStore.get(privateKeyName(userId));
    } catch {
      return null;
    }
  }

  async function forgetStoredKey(userId: string): Promise<void> {
    await services.secureStore.delete(privateKeyName(userId)).catch(() => undefined);
  }

  function dropUnlocked(): void {
    if (unlocked) wipe(unlocked.privateKey);
    unlocked = null;
  }

  function unlockedKeys(): UnlockedKeys {
    if (!unlocked) throw new Error(LOCKED);
    return unlocked;
  }

  return {
    unlockedKeys,
    unlockedPrivateKey: (): Uint8Array => unlockedKeys().privateKey,

    /** After set-up, unlock or recovery; a failure to store the key is the caller's failure. */
    async rememberUnlockedKey(userId: string, material: { publicKey: string }, privateKey: Uint8Array): Promise<void> {
      if (unlocked && unlocked.privateKey !== privateKey) wipe(unlocked.privateKey);
      unlocked = { userId, publicKey: material.publicKey, privateKey };
      await services.secureStore.set(privateKeyName(userId), toBase64(privateKey));
    },

    sealToSelf: (key: Uint8Array): string => sealWorkspaceKey(key, unlockedKeys().publicKey),

    async encryptionStatus(user: { id: string; encryptionSetUp: boolean }): Promise<EncryptionStatus> {
      if (!user.encryptionSetUp) return "needsSetup";
      const stored = await readStoredKey(user.id);
      if (stored === null) return "locked";
      let material: UserKeyMaterial;
      try {
        material = await fetchWithCopy(user.id, KEY_MATERIAL_ROW, () => services.api.keys.getMine(), UserKeyMaterial);
      } catch (error) {
        if (error instanceof ApiError && error.code === "NOT_FOUND") return "needsSetup";
        throw error;
      }
      let privateKey: Uint8Array | null;
      try {
        privateKey = fromBase64(stored);
      } catch {
        privateKey = null;
      }
      if (!privateKey || !matchesPublicKey(privateKey, material.publicKey)) {
        wipe(privateKey);
        await forgetStoredKey(user.id);
        return "locked";
      }
      dropUnlocked();
      unlocked = { userId: user.id, publicKey: material.publicKey, privateKey };
      return "unlocked";
    },

    /** Loads a workspace's keys once per session; keys that do not open are skipped. */
    async loadWorkspaceKeys(workspaceId: string): Promise<void> {
      if (ring.has(workspaceId)) return;
      const own = unlockedKeys();
      const list = await fetchWithCopy(
        own.userId,
        workspaceKeysRow(workspaceId),
        () => services.api.workspaceKeys.getMine(workspaceId),
        WorkspaceKeyList,
      );
      for (const { keyVersion, sealedKey } of list.keys) {
        try {
          ring.set(workspaceId, keyVersion, openSealedWorkspaceKey(sealedKey, own.publicKey, own.privateKey));
        } catch {
          // Items sealed with this version show as undecryptable.
        }
      }
    },

    /** Sign-out: nothing of the user's keys stays in memory or in the credential store. */
    async wipeKeys(userId?: string | null): Promise<void> {
      dropUnlocked();
      ring.clear();
      if (userId) await forgetStoredKey(userId);
    },

    /** The session ended: the stored key stays, so the next start can unlock without the passphrase. */
    lockEncryption(): void {
      dropUnlocked();
      ring.clear();
    },
  };
}

export type EncryptionState = ReturnType<typeof createEncryptionState>;

function safeJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}
