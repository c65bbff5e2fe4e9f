import { describe, expect, it } from "vitest";
import { KEY_SIZES, KdfParams, UserKeyMaterial, UserKeySetup } from "./keyMaterial";

const b64 = (bytes: number) => Buffer.alloc(bytes, 7).toString("base64");
const wrapped = { nonce: b64(KEY_SIZES.nonce), ciphertext: b64(KEY_SIZES.wrappedPrivateKey) };
const kdf = { alg: "argon2id13", salt: b64(KEY_SIZES.salt), opsLimit: 3, memLimit: 67_108_864 };
const material = {
  publicKey: b64(KEY_SIZES.publicKey),
  kdf,
  privateKeyByPassphrase: wrapped,
  privateKeyByRecovery: wrapped,
  recoveryKeyCheck: b64(KEY_SIZES.recoveryKeyCheck),
  keyVersion: 1,
};
const messages = (result: { success: boolean; error?: { issues: { path: PropertyKey[]; message: string }[] } }) =>
  result.success ? [] : result.error!.issues.map((i) => `${i.path.join(".")}: ${i.message}`);

describe("key material records", () => {
  it("accepts the service's record and the set-up request without keyVersion", () => {
    expect(UserKeyMaterial.parse(material)).toEqual(material);
    const { keyVersion: _, ...setup } = material;
    expect(UserKeySetup.parse(setup)).toEqual(setup);
    expect(messages(UserKeyMaterial.safeParse(setup))).toEqual(["keyVersion: Invalid input: expected number, received undefined"]);
  });

  it.each([
    [{ ...kdf, alg: "argon2i13" }, ["alg: Unsupported KDF argon2i13"]],
    [{ ...kdf, opsLimit: 2 }, ["opsLimit: KDF parameters are outside the allowed range"]],
    [{ ...kdf, opsLimit: 11 }, ["opsLimit: KDF parameters are outside the allowed range"]],
    [{ ...kdf, opsLimit: 10, memLimit: 1_073_741_824 }, []],
    [{ ...kdf, memLimit: 67_108_863 }, ["memLimit: KDF parameters are outside the allowed range"]],
    [{ ...kdf, memLimit: 1_073_741_825 }, ["memLimit: KDF parameters are outside the allowed range"]],
    [{ ...kdf, salt: b64(15) }, ["salt: Must be 16 bytes"]],
    [{ ...kdf, salt: "%%%%" }, ["salt: Invalid base64"]],
  ])("KdfParams %j", (value, expected) => {
    expect(messages(KdfParams.safeParse(value))).toEqual(expected);
  });

  it.each([
    ["publicKey", b64(31), "publicKey: Must be 32 bytes"],
    ["recoveryKeyCheck", b64(33), "recoveryKeyCheck: Must be 32 bytes"],
    ["privateKeyByPassphrase", { ...wrapped, ciphertext: b64(32) }, "privateKeyByPassphrase.ciphertext: Must be 48 bytes"],
    ["privateKeyByRecovery", { ...wrapped, nonce: b64(12) }, "privateKeyByRecovery.nonce: Must be 24 bytes"],
    ["keyVersion", 0, "keyVersion: Too small: expected number to be >=1"],
  ])("refuses a bad %s", (field, value, expected) => {
    expect(messages(UserKeyMaterial.safeParse({ ...material, [field]: value }))).toEqual([expected]);
  });
});
