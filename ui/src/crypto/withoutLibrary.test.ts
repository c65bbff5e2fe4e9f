import { beforeAll, describe, expect, it } from "vitest";
import type libsodium from "libsodium-wrappers-sumo";
import { fromBase64, toBase64, utf8, wipe } from "./bytes";
import { decryptEnvelope, decryptEnvelopeParts, encryptEnvelope } from "./envelope";
import { openSealedWorkspaceKey, sealWorkspaceKey } from "./keyRing";
import { itemLabel, userKeyAad } from "./labels";
import { loadCryptoWithoutLibraryOnce } from "./sodium";
import { deriveRecoveryKeys, derivePassphraseKey, matchesPublicKey, safetyCode, unwrapKey, wrapKey } from "./userKeys";

// This file never calls initCrypto: the routines a restart uses run on their plain JavaScript
// forms, and what they make and open must be what the library (called directly) makes and opens.
const WS = "0190d8a4-7c1e-7a00-8000-000000000001";
const ITEM = "0190d8a4-7c1e-7a00-8000-0000000000a1";
let lib: typeof libsodium;

beforeAll(async () => {
  lib = (await import("libsodium-wrappers-sumo")).default;
  await lib.ready;
  await loadCryptoWithoutLibraryOnce();
});

describe("before the library has loaded", () => {
  const key = new Uint8Array(32).fill(9);
  const label = itemLabel(WS, ITEM, "request");

  it("seals and opens envelopes the library opens and seals", () => {
    const value = { name: "Grüße", rows: [1, 2, 3] };
    const envelope = encryptEnvelope(key, 1, label, value);
    expect(JSON.parse(lib.to_string(lib.crypto_aead_xchacha20poly1305_ietf_decrypt(null, fromBase64(envelope.data), utf8(label), fromBase64(envelope.nonce), key)))).toEqual(value);

    const nonce = lib.randombytes_buf(24);
    const data = lib.crypto_aead_xchacha20poly1305_ietf_encrypt(utf8(JSON.stringify(value)), utf8(label), null, nonce, key);
    expect(decryptEnvelope(key, label, { v: 1, kv: 1, nonce: toBase64(nonce), data: toBase64(data) })).toEqual(value);
    expect(() => decryptEnvelope(key, `${label}x`, { v: 1, kv: 1, nonce: toBase64(nonce), data: toBase64(data) })).toThrow();
  });

  it("opens an envelope whose nonce and ciphertext are held as bytes", () => {
    const envelope = encryptEnvelope(key, 1, label, { name: "held" });
    const [nonce, data] = [fromBase64(envelope.nonce), fromBase64(envelope.data)];
    expect(decryptEnvelopeParts(key, label, 1, nonce, data)).toEqual({ name: "held" });
    expect(() => decryptEnvelopeParts(key, `${label}x`, 1, nonce, data)).toThrow();
  });

  it("checks the user's key pair, opens and seals workspace keys, and wraps keys", () => {
    const pair = lib.crypto_box_keypair();
    const publicKey = toBase64(pair.publicKey);
    expect(matchesPublicKey(pair.privateKey, publicKey)).toBe(true);
    expect(matchesPublicKey(lib.crypto_box_keypair().privateKey, publicKey)).toBe(false);

    const workspaceKey = lib.randombytes_buf(32);
    expect(openSealedWorkspaceKey(toBase64(lib.crypto_box_seal(workspaceKey, pair.publicKey)), publicKey, pair.privateKey)).toEqual(workspaceKey);
    expect(lib.crypto_box_seal_open(fromBase64(sealWorkspaceKey(workspaceKey, publicKey)), pair.publicKey, pair.privateKey)).toEqual(workspaceKey);
    const someoneElse = lib.crypto_box_keypair();
    expect(() => openSealedWorkspaceKey(sealWorkspaceKey(workspaceKey, publicKey), toBase64(someoneElse.publicKey), someoneElse.privateKey)).toThrow(
      "This workspace key could not be opened",
    );

    const wrapped = wrapKey(key, workspaceKey, userKeyAad("u", "recovery"));
    expect(unwrapKey(key, wrapped, userKeyAad("u", "recovery"))).toEqual(workspaceKey);
    expect(unwrapKey(key, wrapped, userKeyAad("u", "passphrase"))).toBeNull();
  });

  it("makes the safety code from the same hash", () => {
    const publicKey = lib.crypto_box_keypair().publicKey;
    const hex = lib.to_hex(lib.crypto_generichash(32, publicKey, null).subarray(0, 12));
    expect(safetyCode(toBase64(publicKey))).toBe(hex.match(/.{4}/g)!.join(" "));
  });

  it("wipes keys", () => {
    const secret = new Uint8Array(32).fill(7);
    wipe(secret);
    expect(secret.every((byte) => byte === 0)).toBe(true);
  });

  it.each<[string, () => unknown]>([
    ["derivePassphraseKey", () => derivePassphraseKey("p", { alg: "argon2id13", salt: "A".repeat(24), opsLimit: 3, memLimit: 67_108_864 })],
    ["deriveRecoveryKeys", () => deriveRecoveryKeys(key)],
  ])("%s still waits for the library", (_name, run) => {
    expect(run).toThrow("initCrypto(sodium) has not been called");
  });
});
