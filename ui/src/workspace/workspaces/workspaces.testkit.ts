// Users for the workspace tests against the development service: each with keys set up on the
// service, unlocked on a device of its own (own key ring, own rows), without the session.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll } from "vitest";
import { freshAccount, memoryUserValues } from "../../account/account.testkit";
import { completeEncryptionSetup } from "../../account/encryption";
import { signIn } from "../../account/session";
import { useSessionStore } from "../../account/sessionStore";
import { createOfflineCache } from "../../account/offlineCache";
import { createEncryptionState } from "../../crypto/encryptionState";
import { randomBytes, toBase64 } from "../../crypto/bytes";
import type { GeneratedUserKeys } from "../../crypto/keyOps";
import { KeyRing } from "../../crypto/keyRing";
import { loadCrypto, sodium } from "../../crypto/sodium";
import { uniqueEmail, type DevService } from "../../shared/api/devService.testkit";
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

/** Key material around a real key pair, its wrapped forms random: quick to make, and no passphrase opens it. */
function keyPairMaterial(): GeneratedUserKeys {
  const { publicKey, privateKey } = sodium().crypto_box_keypair();
  const wrapped = () => ({ nonce: toBase64(randomBytes(24)), ciphertext: toBase64(randomBytes(48)) });
  return {
    publicKey: toBase64(publicKey),
    privateKey,
    kdf: { alg: "argon2id13", salt: toBase64(randomBytes(16)), opsLimit: 3, memLimit: 67_108_864 },
    privateKeyByPassphrase: wrapped(),
    privateKeyByRecovery: wrapped(),
    recoveryKeyCheck: toBase64(randomBytes(32)),
    recoveryWords: [],
  };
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

const PASSWORD = "correct horse 1";

/**
 * Signs the session in as a new user whose encryption is set up and unlocked (a real key pair,
 * random wrapped forms), on a fresh program over a fake host.
 */
export async function sessionUser(service: { url: string; dev: DevService["dev"] }, name: string, options: { fetch?: typeof fetch } = {}) {
  const email = uniqueEmail(name);
  await service.dev("POST", "/dev/users", { email, password: PASSWORD });
  const values = memoryUserValues();
  const account = freshAccount(service.url, { openUserValues: values.open }, options);
  await signIn(email, PASSWORD);
  await completeEncryptionSetup(keyPairMaterial());
  return { ...account, email, id: useSessionStore.getState().user!.id, values };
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
