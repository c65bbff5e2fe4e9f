import { z } from "zod";
import { base64OfBytes } from "./base64Records";
import { KDF_ALG, KDF_MEM_LIMIT_MAX, KDF_MEM_LIMIT_MIN, KDF_OPS_LIMIT_MAX, KDF_OPS_LIMIT_MIN, KDF_OUT_OF_RANGE, KEY_SIZES, unsupportedKdf } from "./keyLimits";

export { KDF_ALG, KDF_MEM_LIMIT_MAX, KDF_MEM_LIMIT_MIN, KDF_OPS_LIMIT_MAX, KDF_OPS_LIMIT_MIN, KDF_OUT_OF_RANGE, KEY_SIZES, unsupportedKdf };

/** Passphrase key derivation parameters (Argon2id, version 1.3). */
export const KdfParams = z.object({
  alg: z.literal(KDF_ALG, { error: (issue) => unsupportedKdf(issue.input) }),
  salt: base64OfBytes(KEY_SIZES.salt),
  opsLimit: z.int().min(KDF_OPS_LIMIT_MIN, KDF_OUT_OF_RANGE).max(KDF_OPS_LIMIT_MAX, KDF_OUT_OF_RANGE),
  memLimit: z.int().min(KDF_MEM_LIMIT_MIN, KDF_OUT_OF_RANGE).max(KDF_MEM_LIMIT_MAX, KDF_OUT_OF_RANGE),
});
export type KdfParams = z.infer<typeof KdfParams>;

/** A private key sealed under a wrap key: nonce and ciphertext with its tag. */
export const WrappedKey = z.object({
  nonce: base64OfBytes(KEY_SIZES.nonce),
  ciphertext: base64OfBytes(KEY_SIZES.wrappedPrivateKey),
});
export type WrappedKey = z.infer<typeof WrappedKey>;

const keyMaterialFields = {
  publicKey: base64OfBytes(KEY_SIZES.publicKey),
  kdf: KdfParams,
  privateKeyByPassphrase: WrappedKey,
  privateKeyByRecovery: WrappedKey,
  recoveryKeyCheck: base64OfBytes(KEY_SIZES.recoveryKeyCheck),
};

/** The user's key material as the service keeps it (GET and POST /v1/keys/me). */
export const UserKeyMaterial = z.object({ ...keyMaterialFields, keyVersion: z.int().min(1) });
export type UserKeyMaterial = z.infer<typeof UserKeyMaterial>;

/** The set-up request (POST /v1/keys/me): the key material without `keyVersion`. */
export const UserKeySetup = z.object(keyMaterialFields);
export type UserKeySetup = z.infer<typeof UserKeySetup>;

/** PUT /v1/keys/me/passphrase. */
export const PassphraseRewrap = z.object({ kdf: KdfParams, privateKeyByPassphrase: WrappedKey });
export type PassphraseRewrap = z.infer<typeof PassphraseRewrap>;

/** PUT /v1/keys/me/recovery. */
export const RecoveryRewrap = z.object({
  privateKeyByRecovery: WrappedKey,
  recoveryKeyCheck: base64OfBytes(KEY_SIZES.recoveryKeyCheck),
});
export type RecoveryRewrap = z.infer<typeof RecoveryRewrap>;
