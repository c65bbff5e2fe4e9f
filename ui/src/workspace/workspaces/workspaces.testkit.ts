// Users for the workspace tests against the development service: each with keys set up on the
// service, unlocked on a device of its own (own key ring, own rows), without the session.
import { memoryUserValues } from "../../account/account.testkit";
import { createOfflineCache } from "../../account/offlineCache";
import { createEncryptionState } from "../../crypto/encryptionState";
import { randomBytes, toBase64 } from "../../crypto/bytes";
import { KeyRing } from "../../crypto/keyRing";
import { sodium } from "../../crypto/sodium";
import { signedInUser, type RestartableService, type SignedInUser } from "../../sync/syncService.testkit";
import type { WorkspaceServices } from "./workspaceData";

export interface KeyedUser extends SignedInUser {
  services: WorkspaceServices;
  keyRing: KeyRing;
  /** The device's key-value rows, "<user id>:<name>" each. */
  rows: Map<string, string>;
  publicKey: string;
}

/** A signed-in user with key material on the service and the private key unlocked here. */
export async function keyedUser(service: RestartableService, name: string): Promise<KeyedUser> {
  const user = await memberWithKeyPair(service, name);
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
  await keys.rememberUnlockedKey(user.id, user, user.privateKey);
  return { ...user, keyRing, rows: values.rows, services: { api: user.api, keys, offlineCache: createOfflineCache(values.open), keyRing } };
}

/**
 * A signed-in user with a real key pair on the service but no passphrase to unwrap it with (the
 * wrapped forms are random): cheap enough to make by the dozen, and able to open what is sealed to it.
 */
export async function memberWithKeyPair(service: RestartableService, name: string) {
  const user = await signedInUser(service, name);
  const { publicKey, privateKey } = sodium().crypto_box_keypair();
  const wrapped = () => ({ nonce: toBase64(randomBytes(24)), ciphertext: toBase64(randomBytes(48)) });
  await user.api.keys.setUp({
    publicKey: toBase64(publicKey),
    kdf: { alg: "argon2id13", salt: toBase64(randomBytes(16)), opsLimit: 3, memLimit: 67_108_864 },
    privateKeyByPassphrase: wrapped(),
    privateKeyByRecovery: wrapped(),
    recoveryKeyCheck: toBase64(randomBytes(32)),
  });
  return { ...user, publicKey: toBase64(publicKey), privateKey };
}
