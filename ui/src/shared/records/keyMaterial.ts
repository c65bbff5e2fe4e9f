import { z } from "zod";
import { base64OfBytes } from "./base64";

/** Decoded byte sizes of key material. */
export const KEY_SIZES = {
  publicKey: 32,
  salt: 16,
  nonce: 24,
  wrappedPrivateKey: 48,
  recoveryKeyCheck: 32,
  sealedWorkspaceKey: 80,
} as const;

export const KDF_ALG = "argon2id13";
export const KDF_OPS_LIMIT_MIN = 3;
export const KDF_OPS_LIMIT_MAX = 10;
/** 64 MiB: the least memory accepted, and the memory of new parameters. */
export const KDF_MEM_LIMIT_MIN = 67_108_864;
/** 1 GiB: no derivation runs with more. */
export const KDF_MEM_LIMIT_MAX = 1_073_741_824;

export const KDF_OUT_OF_RANGE = "KDF parameters are outside the allowed range";
export const unsupportedKdf = (alg: unknown): string => `Unsupported KDF ${String(alg)}`;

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
