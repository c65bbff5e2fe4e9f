// Whether the signed-in user's encryption needs set-up, is locked or is unlocked; the unlocked
// private key; loading a workspace's keys into the ring, with the local copy for offline use.
import { ApiError } from "../shared/api/apiError";
import type { UserKeyMaterial } from "../shared/records/keyMaterial";
import type { WorkspaceKeyList } from "../shared/api/records";
import { loadRecords, type Records } from "../shared/api/loadRecords";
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

/** The records kept as copies in the user's rows. */
type CopiedRecord = "UserKeyMaterial" | "WorkspaceKeyList";

export function createEncryptionState(services: EncryptionServices) {
  const ring = services.keyRing ?? sharedKeyRing;
  let unlocked: UnlockedKeys | null = null;
  // Workspaces whose keys came from this device's copies only, with the user's key they were
  // opened with and the sealed key of each version: the service is still asked once, and a
  // version it lists sealed the same way to the same key is not opened a second time.
  const fromCopies = new Map<string, { publicKey: string; sealed: Map<number, string> }>();

  async function readCopy<K extends CopiedRecord>(userId: string, row: string, record: K): Promise<z.infer<Records[K]> | null> {
    const [saved, records] = await Promise.all([
      services
        .kv(userId)
        .then((r) => r.get(row))
        .catch(() => null),
      loadRecords(),
    ]);
    const schema: z.ZodType = records[record];
    const parsed = saved == null ? null : schema.safeParse(safeJson(saved));
    return parsed?.success ? (parsed.data as z.infer<Records[K]>) : null;
  }

  /**
   * Fetches a record and keeps its copy in the user's rows; offline, the kept copy stands in.
   * The copy only serves offline use: failing to open the rows or to write it does not fail the call.
   */
  async function fetchWithCopy<K extends CopiedRecord>(userId: string, row: string, fetch: () => Promise<z.infer<Records[K]>>, record: K): Promise<z.infer<Records[K]>> {
    const rows = () => services.kv(userId).catch(() => null);
    let fresh: z.infer<Records[K]>;
    try {
      fresh = await fetch();
    } catch (error) {
      if (!isOffline(error)) throw error;
      const saved = await readCopy(userId, row, record);
      if (saved === null) throw error;
      return saved;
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

  /** The stored private key, or null when it is not the one of `publicKey`. */
  function openStoredKey(stored: string, publicKey: string): Uint8Array | null {
    let privateKey: Uint8Array | null;
    try {
      privateKey = fromBase64(stored);
    } catch {
      return null;
    }
    if (matchesPublicKey(privateKey, publicKey)) return privateKey;
    wipe(privateKey);
    return null;
  }

  /**
   * Holds the key as unlocked. The same user's same key, already held, stays as it is: a key
   * operation under way may be using it.
   */
  function holdUnlocked(userId: string, publicKey: string, privateKey: Uint8Array): void {
    if (unlocked && unlocked.userId === userId && unlocked.publicKey === publicKey) {
      if (unlocked.privateKey !== privateKey) wipe(privateKey);
      return;
    }
    dropUnlocked();
    unlocked = { userId, publicKey, privateKey };
  }

  function forgetKeys(): void {
    dropUnlocked();
    fromCopies.clear();
    ring.clear();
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
      // A key already unlocked for this user (a restart shows the workbench from this device's
      // copies first) is the stored key: the credential store is not read a second time for it.
      const held = unlocked?.userId === user.id ? unlocked : null;
      let stored = held ? null : await readStoredKey(user.id);
      if (!held && stored === null) return "locked";
      let material: UserKeyMaterial;
      try {
        material = await fetchWithCopy(user.id, KEY_MATERIAL_ROW, () => services.api.keys.getMine(), "UserKeyMaterial");
      } catch (error) {
        if (error instanceof ApiError && error.code === "NOT_FOUND") return "needsSetup";
        throw error;
      }
      if (held && held === unlocked && held.publicKey === material.publicKey) return "unlocked";
      stored ??= await readStoredKey(user.id);
      if (stored === null) return "locked";
      const privateKey = openStoredKey(stored, material.publicKey);
      if (!privateKey) {
        await forgetStoredKey(user.id);
        return "locked";
      }
      holdUnlocked(user.id, material.publicKey, privateKey);
      return "unlocked";
    },

    /**
     * Unlocks without the service: true when the stored key opens the key record's last fetched
     * copy. Nothing is forgotten when it does not; the service's answer decides that.
     */
    async unlockFromCopy(userId: string): Promise<boolean> {
      // The rows wait for the library that opens the key; the credential store does not.
      const [stored, material] = await Promise.all([readStoredKey(userId), readCopy(userId, KEY_MATERIAL_ROW, "UserKeyMaterial")]);
      const privateKey = stored === null || material === null ? null : openStoredKey(stored, material.publicKey);
      if (!privateKey || !material) return false;
      // A key unlocked meanwhile (the service answered first) is never replaced by a copy's.
      if (unlocked) {
        wipe(privateKey);
        return unlocked.userId === userId && unlocked.publicKey === material.publicKey;
      }
      unlocked = { userId, publicKey: material.publicKey, privateKey };
      return true;
    },

    /**
     * Puts a workspace's keys from their last fetched copy into the ring, for a start that shows
     * the workspace before the service answers; true when any opened. The next
     * `loadWorkspaceKeys` still asks the service.
     */
    async loadWorkspaceKeysFromCopy(workspaceId: string): Promise<boolean> {
      if (ring.has(workspaceId)) return true;
      const own = unlockedKeys();
      const list = await readCopy(own.userId, workspaceKeysRow(workspaceId), "WorkspaceKeyList");
      if (!list || unlocked !== own) return false;
      const opened = new Map<number, string>();
      for (const { keyVersion, sealedKey } of list.keys) {
        try {
          ring.set(workspaceId, keyVersion, openSealedWorkspaceKey(sealedKey, own.publicKey, own.privateKey));
          opened.set(keyVersion, sealedKey);
        } catch {
          // as below
        }
      }
      if (!ring.has(workspaceId)) return false;
      fromCopies.set(workspaceId, { publicKey: own.publicKey, sealed: opened });
      return true;
    },

    /** Loads a workspace's keys once per session; keys that do not open are skipped. */
    async loadWorkspaceKeys(workspaceId: string): Promise<void> {
      if (ring.has(workspaceId) && !fromCopies.has(workspaceId)) return;
      const own = unlockedKeys();
      const list = await fetchWithCopy(
        own.userId,
        workspaceKeysRow(workspaceId),
        () => services.api.workspaceKeys.getMine(workspaceId),
        "WorkspaceKeyList",
      );
      const copied = fromCopies.get(workspaceId);
      fromCopies.delete(workspaceId);
      for (const { keyVersion, sealedKey } of list.keys) {
        if (copied?.publicKey === own.publicKey && copied.sealed.get(keyVersion) === sealedKey && ring.get(workspaceId, keyVersion)) continue;
        try {
          ring.set(workspaceId, keyVersion, openSealedWorkspaceKey(sealedKey, own.publicKey, own.privateKey));
        } catch {
          // Items sealed with this version show as undecryptable.
        }
      }
    },

    /** Sign-out: nothing of the user's keys stays in memory or in the credential store. */
    async wipeKeys(userId?: string | null): Promise<void> {
      forgetKeys();
      if (userId) await forgetStoredKey(userId);
    },

    /** The session ended: the stored key stays, so the next start can unlock without the passphrase. */
    lockEncryption(): void {
      forgetKeys();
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
