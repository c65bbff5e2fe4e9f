// The encryption actions of a signed-in user: finishing set-up, unlocking with the passphrase,
// recovering with the Recovery Key, changing the passphrase and replacing the Recovery Key.
import type { GeneratedUserKeys } from "../crypto/keyOps";
import { wipe } from "../crypto/bytes";
import { wrapForRecovery } from "../crypto/userKeys";
import type { RecoveryRewrap, UserKeyMaterial } from "../shared/records/keyMaterial";
import type { User } from "../shared/api/records";
import { getServices } from "./session";
import { rememberedPassword, useSessionStore } from "./sessionStore";

export const NOT_SIGNED_IN = "Not signed in";

function signedInUser(): User {
  const user = useSessionStore.getState().user;
  if (!user) throw new Error(NOT_SIGNED_IN);
  return user;
}

/** Fetches the user's key material and keeps its copy for offline starts. */
async function myKeyMaterial(userId: string): Promise<UserKeyMaterial> {
  const s = getServices();
  const material = await s.api.keys.getMine();
  await s.offlineCache.saveMyKeys(userId, material);
  return material;
}

/** The session is unlocked and the user's keys are set up; the cached user says so too. */
async function markUnlocked(user: User): Promise<void> {
  const updated = { ...user, encryptionSetUp: true };
  useSessionStore.setState({ encryption: "unlocked", user: updated });
  await getServices().offlineCache.rememberUser(updated);
}

export async function completeEncryptionSetup(generated: GeneratedUserKeys): Promise<void> {
  const user = signedInUser();
  const s = getServices();
  const { privateKey, recoveryWords: _words, ...setUp } = generated;
  const material = await s.api.keys.setUp(setUp);
  await s.offlineCache.saveMyKeys(user.id, material);
  await s.keys.rememberUnlockedKey(user.id, material, privateKey);
  rememberedPassword.forget();
  await markUnlocked(user);
}

export async function unlockWithPassphrase(passphrase: string): Promise<void> {
  const user = signedInUser();
  const s = getServices();
  const material = await myKeyMaterial(user.id);
  const privateKey = await s.keyOps.unwrapWithPassphrase(user.id, material, passphrase);
  await s.keys.rememberUnlockedKey(user.id, material, privateKey);
  await markUnlocked(user);
}

export interface RecoveryResult {
  material: UserKeyMaterial;
  privateKey: Uint8Array;
}

export async function recoverWithWords(words: string | readonly string[]): Promise<RecoveryResult> {
  const user = signedInUser();
  const material = await myKeyMaterial(user.id);
  const privateKey = await getServices().keyOps.unwrapWithRecovery(user.id, material, words);
  return { material, privateKey };
}

/** Zero-fills a key a screen made or opened, unless it has become the unlocked key. */
export function dropUnstoredKey(key: Uint8Array | null | undefined): void {
  if (!key) return;
  try {
    if (getServices().keys.unlockedPrivateKey() === key) return;
  } catch {
    // locked: the key is nobody's
  }
  wipe(key);
}

export async function setPassphraseAfterRecovery(result: RecoveryResult, passphrase: string): Promise<void> {
  const user = signedInUser();
  const s = getServices();
  const rewrap = await s.keyOps.rewrapWithPassphrase(user.id, result.privateKey, passphrase);
  await s.api.keys.updatePassphrase(rewrap);
  const material = { ...result.material, ...rewrap };
  await s.offlineCache.saveMyKeys(user.id, material);
  await s.keys.rememberUnlockedKey(user.id, material, result.privateKey);
  await markUnlocked(user);
}

/** Fails with `WrongPassphraseError` unless the passphrase opens the user's key. */
export async function verifyPassphrase(passphrase: string): Promise<void> {
  const user = signedInUser();
  const material = await myKeyMaterial(user.id);
  wipe(await getServices().keyOps.unwrapWithPassphrase(user.id, material, passphrase));
}

/** Only the passphrase wrap of the private key changes; items are not re-encrypted. */
export async function changePassphrase(current: string, next: string): Promise<void> {
  await verifyPassphrase(current);
  const user = signedInUser();
  const s = getServices();
  const rewrap = await s.keyOps.rewrapWithPassphrase(user.id, s.keys.unlockedPrivateKey(), next);
  await s.api.keys.updatePassphrase(rewrap);
}

export interface RecoveryRegeneration {
  words: string[];
  body: RecoveryRewrap;
}

/** A new Recovery Key for the unlocked key; nothing is sent until `saveNewRecoveryKey`. */
export async function startRecoveryKeyRegeneration(passphrase: string): Promise<RecoveryRegeneration> {
  await verifyPassphrase(passphrase);
  // The Recovery Key's subkeys come from the library, which a restart loads after its first screen.
  await getServices().cryptoReady();
  const user = signedInUser();
  const { recoveryWords, ...body } = wrapForRecovery(user.id, getServices().keys.unlockedPrivateKey());
  return { words: recoveryWords, body };
}

export async function saveNewRecoveryKey(body: RecoveryRewrap): Promise<void> {
  signedInUser();
  await getServices().api.keys.updateRecovery(body);
}
