// The sizes and key derivation limits of key material, for the code that checks keys without the records.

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
