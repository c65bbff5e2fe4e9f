// Users for the workspace tests against the development service: each with keys set up on the
// service, unlocked on a device of its own (own key ring, own rows), without the session.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll } from "vitest";
import { keyPairMaterial } from "../../account/account.testkit";
import { memoryUserValues } from "../../sync/userValues.testkit";
import { createOfflineCache } from "../../account/offlineCache";
import { createEncryptionState } from "../../crypto/encryptionState";
import { KeyRing } from "../../crypto/keyRing";
import { loadCrypto } from "../../crypto/sodium";
import { RestartableService, signedInUser, type SignedInUser } from "../../sync/syncService.testkit";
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
  const { privateKey, recoveryWords: _words, ...material } = keyPairMaterial();
  await user.api.keys.setUp(material);
  return { ...user, publicKey: material.publicKey, privateKey };
}

/** Waits for `check` to pass on real time, for suites whose intervals are fake and whose waiting Testing Library can't do. */
export async function until(check: () => void, timeoutMs = 5000): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return check();
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
}

/**
 * For a suite: the cryptographic library, and a development service of its own with its data in
 * a temporary file, started before the suite's tests and ended after them.
 */
export function suiteService(name: string): { readonly service: RestartableService } {
  const suite = { service: null as unknown as RestartableService };
  let dir = "";
  beforeAll(async () => {
    await loadCrypto();
    dir = mkdtempSync(join(tmpdir(), `velloran-${name}-`));
    suite.service = new RestartableService(join(dir, "service.db"));
    await suite.service.start();
  }, 30_000);
  afterAll(async () => {
    await suite.service?.stop();
    rmSync(dir, { recursive: true, force: true });
  });
  return suite;
}
