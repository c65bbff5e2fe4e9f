// Users for the workspace tests against the development service: each with keys set up on the
// service, unlocked on a device of its own (own key ring, own rows), without the session.
import { memoryUserValues } from "../../account/account.testkit";
import { createOfflineCache } from "../../account/offlineCache";
import { createEncryptionState } from "../../crypto/encryptionState";
import { inThreadKeyOps } from "../../crypto/keyOps";
import { KeyRing } from "../../crypto/keyRing";
import { signedInUser, type RestartableService, type SignedInUser } from "../../sync/syncService.testkit";
import type { WorkspaceServices } from "./workspaceData";

export interface KeyedUser extends SignedInUser {
  services: WorkspaceServices;
  keyRing: KeyRing;
  /** The device's key-value rows, "<user id>:<name>" each. */
  rows: Map<string, string>;
  publicKey: string;
}

const PASSPHRASE = "a long enough passphrase";

/** A signed-in user with key material on the service and the private key unlocked here. */
export async function keyedUser(service: RestartableService, name: string): Promise<KeyedUser> {
  const user = await signedInUser(service, name);
  const { privateKey, recoveryWords: _words, ...setUp } = await inThreadKeyOps.generate(user.id, PASSPHRASE);
  const material = await user.api.keys.setUp(setUp);
  const values = memoryUserValues();
  const credentials = new Map<string, string>();
  const keyRing = new KeyRing();
  const keys = createEncryptionState({
    secureStore: {
      get: async (key) => credentials.get(key) ?? null,
      set: async (key, value) => void credentials.set(key, value),
      delete: async (key) => void credentials.delete(key),
    },
    api: user.api,
    kv: values.open,
    keyRing,
  });
  await keys.rememberUnlockedKey(user.id, material, privateKey);
  return {
    ...user,
    keyRing,
    rows: values.rows,
    publicKey: material.publicKey,
    services: { api: user.api, keys, offlineCache: createOfflineCache(values.open), keyRing },
  };
}
