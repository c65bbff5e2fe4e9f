import { beforeAll, describe, expect, it } from "vitest";
import { KEY_SIZES, UserKeySetup, type KdfParams, type UserKeyMaterial } from "../shared/records/keyMaterial";
import { fromBase64, toBase64 } from "./bytes";
import { InvalidRecoveryKeyError, KeyMaterialError, WrongPassphraseError } from "./errors";
import { inThreadKeyOps as ops, type GeneratedUserKeys } from "./keyOps";
import { userKeyAad } from "./labels";
import { initCrypto, loadCrypto, type Sodium } from "./sodium";
import {
  constantTimeEqual,
  derivePassphraseKey,
  isRecoveryWord,
  isValidRecoveryWords,
  matchesPublicKey,
  newKdfParams,
  normalizeRecoveryWords,
  safetyCode,
  unwrapKey,
  wrapForRecovery,
  wrapKey,
} from "./userKeys";

const USER = "0190d8a4-7c1e-7a00-8000-0000000000b1";
const OTHER_USER = "0190d8a4-7c1e-7a00-8000-0000000000c2";
const PASSPHRASE = "Crème Brûlée 42";

let lib: Sodium;
let keys: GeneratedUserKeys;
let material: UserKeyMaterial;

// One Argon2id derivation at 64 MiB takes a fraction of a second: generate the fixture once.
beforeAll(async () => {
  lib = await loadCrypto();
  keys = await ops.generate(USER, PASSPHRASE);
  const { privateKey: _privateKey, recoveryWords: _words, ...setup } = keys;
  material = { ...setup, keyVersion: 1 };
});

async function rejection(promise: Promise<unknown>): Promise<Error> {
  try {
    await promise;
  } catch (error) {
    return error as Error;
  }
  throw new Error("expected a rejection");
}

describe("generate", () => {
  it("makes a key pair, both wraps and the set-up record with the fixed sizes", () => {
    expect(UserKeySetup.parse(keys)).toBeTruthy();
    expect(keys.privateKey).toHaveLength(32);
    expect(matchesPublicKey(keys.privateKey, keys.publicKey)).toBe(true);
    expect(keys.kdf).toMatchObject({ alg: "argon2id13", opsLimit: 3, memLimit: 67_108_864 });
    expect(keys.recoveryWords).toHaveLength(24);
    expect(isValidRecoveryWords(keys.recoveryWords)).toBe(true);
    expect(Object.keys(keys)).toEqual([
      "publicKey",
      "privateKey",
      "kdf",
      "privateKeyByPassphrase",
      "privateKeyByRecovery",
      "recoveryKeyCheck",
      "recoveryWords",
    ]);
  });
});

describe("unwrapping with the passphrase", () => {
  it.each([
    ["composed (NFC)", PASSPHRASE.normalize("NFC")],
    ["decomposed (NFD)", PASSPHRASE.normalize("NFD")],
    ["full-width letters and digits", "Ｃｒèｍｅ Ｂｒûｌéｅ ４２"],
  ])("opens the key with the passphrase typed %s", async (_form, typed) => {
    expect(await ops.unwrapWithPassphrase(USER, material, typed)).toEqual(keys.privateKey);
  });

  it.each([
    ["a wrong passphrase", USER, () => material, "Creme Brulee 42"],
    ["another user's id (a wrap copied between users)", OTHER_USER, () => material, PASSPHRASE],
    ["material whose public key is not the key's", USER, () => ({ ...material, publicKey: toBase64(new Uint8Array(32).fill(9)) }), PASSPHRASE],
  ])("refuses %s as a wrong passphrase", async (_case, userId, record, passphrase) => {
    const error = await rejection(ops.unwrapWithPassphrase(userId, record(), passphrase));
    expect(error).toBeInstanceOf(WrongPassphraseError);
    expect([error.name, error.message]).toEqual(["WrongPassphraseError", "That passphrase is incorrect."]);
  });
});

describe("KDF parameters", () => {
  const b64 = (bytes: number) => Buffer.alloc(bytes).toString("base64");
  const base = (): KdfParams => ({ alg: "argon2id13", salt: b64(16), opsLimit: 3, memLimit: 67_108_864 });
  const cases: [string, Partial<Record<keyof KdfParams, unknown>>, string][] = [
    ["opsLimit 11", { opsLimit: 11 }, "KDF parameters are outside the allowed range"],
    ["opsLimit 2", { opsLimit: 2 }, "KDF parameters are outside the allowed range"],
    ["opsLimit 3.5", { opsLimit: 3.5 }, "KDF parameters are outside the allowed range"],
    ["memLimit 1,073,741,825", { memLimit: 1_073_741_825 }, "KDF parameters are outside the allowed range"],
    ["memLimit 67,108,863", { memLimit: 67_108_863 }, "KDF parameters are outside the allowed range"],
    ["memLimit as text", { memLimit: "67108864" }, "KDF parameters are outside the allowed range"],
    ["a salt of 15 bytes", { salt: b64(15) }, "Invalid KDF salt"],
    ["a salt that is not Base64", { salt: "not base64" }, "Invalid KDF salt"],
    ["alg argon2i13", { alg: "argon2i13" }, "Unsupported KDF argon2i13"],
    ["a bad alg with bad limits", { alg: "scrypt", opsLimit: 99 }, "Unsupported KDF scrypt"],
  ];

  it.each(cases)("%s is refused before any derivation", async (_case, change, message) => {
    const kdf = { ...base(), ...change } as KdfParams;
    let derivations = 0;
    const counting = new Proxy(lib, {
      get: (target, prop, receiver) =>
        prop === "crypto_pwhash" ? (...args: unknown[]) => (derivations++, (target.crypto_pwhash as (...a: unknown[]) => unknown)(...args)) : Reflect.get(target, prop, receiver),
    });
    initCrypto(counting);
    try {
      const failures = [
        await rejection(ops.unwrapWithPassphrase(USER, { ...material, kdf }, PASSPHRASE)),
        await rejection(ops.decryptExport({ format: "velloran", version: 1, encrypted: true, kdf, nonce: "", data: "" }, "p")),
      ];
      for (const error of failures) {
        expect(error).toBeInstanceOf(KeyMaterialError);
        expect([error.name, error.message]).toEqual(["KeyMaterialError", message]);
      }
    } finally {
      initCrypto(lib);
    }
    expect(derivations).toBe(0);
  });

  it("new parameters carry a fresh salt and the defaults", () => {
    const [a, b] = [newKdfParams(), newKdfParams()];
    expect(a.salt).not.toBe(b.salt);
    expect(fromBase64(a.salt)).toHaveLength(KEY_SIZES.salt);
    expect(derivePassphraseKey("x", a)).toHaveLength(32);
  });
});

describe("the Recovery Key", () => {
  const words = () => keys.recoveryWords;
  const withLast = (last: string) => [...words().slice(0, 23), last];
  // A last word that breaks the checksum (found, not guessed, so the case never flakes).
  const badChecksum = () =>
    ["abandon", "zoo", "wrong", "ability", "zebra"].map(withLast).find((list) => !isValidRecoveryWords(list))!;

  it.each<[string, () => string | string[]]>([
    ["the words as shown", () => words().join(" ")],
    ["upper case", () => words().join(" ").toUpperCase()],
    ["several blanks and line breaks", () => `  ${words().slice(0, 12).join("   ")}\n\n${words().slice(12).join("\t ")}\n`],
    ["a list", () => words()],
    ["a list of mixed-case words with blanks", () => words().map((w, i) => (i % 2 ? ` ${w.toUpperCase()} ` : w))],
  ])("opens the key from %s", async (_case, input) => {
    expect(await ops.unwrapWithRecovery(USER, material, input())).toEqual(keys.privateKey);
  });

  it.each<[string, () => string | string[], string?]>([
    ["23 words", () => words().slice(0, 23)],
    ["25 words", () => [...words(), "abandon"]],
    ["a word outside the list", () => withLast("velloran")],
    ["a wrong last word (checksum)", badChecksum],
    ["another user's valid words", () => wrapForRecovery(OTHER_USER, new Uint8Array(32).fill(3)).recoveryWords],
    ["the right words for another user id", () => words(), OTHER_USER],
    ["nothing", () => ""],
  ])("refuses %s", async (_case, input, userId = USER) => {
    const error = await rejection(ops.unwrapWithRecovery(userId, material, input()));
    expect(error).toBeInstanceOf(InvalidRecoveryKeyError);
    expect([error.name, error.message]).toEqual(["InvalidRecoveryKeyError", "This Recovery Key is not valid."]);
  });

  it("refuses material whose check value or wrap was altered", async () => {
    const otherWrap = wrapForRecovery(USER, keys.privateKey);
    for (const record of [
      { ...material, recoveryKeyCheck: "@@@@" },
      { ...material, recoveryKeyCheck: otherWrap.recoveryKeyCheck },
      { ...material, privateKeyByRecovery: otherWrap.privateKeyByRecovery },
    ]) {
      await expect(ops.unwrapWithRecovery(USER, record, words())).rejects.toBeInstanceOf(InvalidRecoveryKeyError);
    }
  });

  it("a new Recovery Key for an unlocked user opens the same private key", async () => {
    const fresh = wrapForRecovery(USER, keys.privateKey);
    expect(fresh.recoveryWords).not.toEqual(words());
    const updated = { ...material, privateKeyByRecovery: fresh.privateKeyByRecovery, recoveryKeyCheck: fresh.recoveryKeyCheck };
    expect(await ops.unwrapWithRecovery(USER, updated, fresh.recoveryWords)).toEqual(keys.privateKey);
  });

  it.each([
    [["A", " b ", "c\nd"], ["a", "b", "c", "d"]],
    ["  One\t\tTWO \r\n three  ", ["one", "two", "three"]],
    ["", []],
  ])("normalises %j", (input, expected) => {
    expect(normalizeRecoveryWords(input)).toEqual(expected);
  });

  it.each([
    ["abandon", true],
    ["  Zoo ", true],
    ["abandons", false],
    ["", false],
  ])("isRecoveryWord(%j) is %s", (word, expected) => {
    expect(isRecoveryWord(word)).toBe(expected);
  });
});

describe("rewrapping and exports", () => {
  it("rewraps under a new passphrase with fresh parameters", async () => {
    const rewrap = await ops.rewrapWithPassphrase(USER, keys.privateKey, "new passphrase");
    expect(rewrap.kdf.salt).not.toBe(material.kdf.salt);
    const updated = { ...material, ...rewrap };
    expect(await ops.unwrapWithPassphrase(USER, updated, "new passphrase")).toEqual(keys.privateKey);
    await expect(ops.unwrapWithPassphrase(USER, updated, PASSPHRASE)).rejects.toBeInstanceOf(WrongPassphraseError);
  });

  it("encrypts an export that opens only with its passphrase", async () => {
    const value = { format: "velloran", version: 1, items: [{ name: "ü" }] };
    const record = await ops.encryptExport(value, "export pass");
    expect(Object.keys(record)).toEqual(["format", "version", "encrypted", "kdf", "nonce", "data"]);
    expect(record).toMatchObject({ format: "velloran", version: 1, encrypted: true, kdf: { opsLimit: 3, memLimit: 67_108_864 } });
    expect(fromBase64(record.nonce)).toHaveLength(24);
    expect(await ops.decryptExport(record, "export pass")).toEqual(value);
    await expect(ops.decryptExport(record, "wrong")).rejects.toBeInstanceOf(WrongPassphraseError);
    await expect(ops.decryptExport({ ...record, nonce: "AAAA" }, "export pass")).rejects.toBeInstanceOf(WrongPassphraseError);
  });
});

describe("key helpers", () => {
  it.each([
    [[1, 2, 3], [1, 2, 3], true],
    [[1, 2, 3], [1, 2, 4], false],
    [[1, 2, 3], [1, 2], false],
    [[], [], true],
  ])("constantTimeEqual(%j, %j) is %s", (a, b, expected) => {
    expect(constantTimeEqual(new Uint8Array(a), new Uint8Array(b))).toBe(expected);
  });

  it("matches a private key to its public key only", () => {
    expect(matchesPublicKey(keys.privateKey, keys.publicKey)).toBe(true);
    expect(matchesPublicKey(keys.privateKey.slice(0, 31), keys.publicKey)).toBe(false);
    expect(matchesPublicKey(new Uint8Array(32).fill(1), keys.publicKey)).toBe(false);
    expect(matchesPublicKey(keys.privateKey, "not base64")).toBe(false);
  });

  it("answers nothing for a wrap that does not open", () => {
    const wrapKeyBytes = new Uint8Array(32).fill(7);
    const wrapped = wrapKey(wrapKeyBytes, keys.privateKey, userKeyAad(USER, "passphrase"));
    expect(unwrapKey(wrapKeyBytes, wrapped, userKeyAad(USER, "passphrase"))).toEqual(keys.privateKey);
    expect(unwrapKey(wrapKeyBytes, wrapped, userKeyAad(USER, "recovery"))).toBeNull();
    expect(unwrapKey(wrapKeyBytes, { ...wrapped, ciphertext: "%%%%" }, userKeyAad(USER, "passphrase"))).toBeNull();
  });

  it("gives a public key's safety code as six groups of four hexadecimal digits", () => {
    const publicKey = toBase64(lib.crypto_scalarmult_base(new Uint8Array(32).fill(1)));
    expect(safetyCode(publicKey)).toMatchInlineSnapshot(`"b17d e68b 0f47 36cb 3388 ddd5"`);
    expect(safetyCode(keys.publicKey)).toMatch(/^[0-9a-f]{4}( [0-9a-f]{4}){5}$/);
    expect(() => safetyCode("no-pe")).toThrow("Invalid base64");
  });
});
