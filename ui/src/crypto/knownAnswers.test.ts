import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fromBase64, toBase64 } from "./bytes";
import { decryptEnvelope, encryptEnvelope } from "./envelope";
import { itemLabel, userKeyAad } from "./labels";
import { loadCrypto } from "./sodium";
import { derivePassphraseKey, deriveRecoveryKeys, matchesPublicKey, RECOVERY_KDF_CONTEXT, safetyCode, wrapKey } from "./userKeys";
import { aeadOpen, aeadSeal, genericHash, publicKeyOf, sealedBoxOpen, sealedBoxSeal } from "./withoutLibrary";

// Our envelopes and keys must be the standard constructions, not only agree with themselves:
// each answer is checked against libsodium's C library through a small reference program.

const WS = "0190d8a4-7c1e-7a00-8000-000000000001";
const ITEM = "0190d8a4-7c1e-7a00-8000-0000000000a1";
const hex = (bytes: Uint8Array | string) => Buffer.from(bytes).toString("hex");
const bytesOf = (hexText: string) => new Uint8Array(Buffer.from(hexText, "hex"));
const fill = (length: number, start: number) => new Uint8Array(Array.from({ length }, (_, i) => (start + i) & 0xff));

let dir: string;
let program: string;
const reference = (...args: (string | number)[]): string =>
  execFileSync(program, args.map(String), { encoding: "utf8" }).trim();

beforeAll(async () => {
  await loadCrypto();
  dir = mkdtempSync(join(tmpdir(), "vl-sodium-"));
  program = join(dir, "sodium-reference");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "libsodium"], { encoding: "utf8" }).trim().split(/\s+/);
  const source = new URL("./sodiumReference.cpp", import.meta.url).pathname;
  execFileSync("g++", ["-std=c++20", "-O1", "-o", program, source, ...flags.filter(Boolean)]);
}, 60_000);

afterAll(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

describe("against the C library", () => {
  const key = fill(32, 0x80);
  const nonce = fill(24, 0x40);
  const label = itemLabel(WS, ITEM, "request");
  const value = { name: "Grüße", url: "https://example.test/?q=1", rows: [1, 2, 3] };

  it("seals an envelope exactly as crypto_aead_xchacha20poly1305_ietf_encrypt does", () => {
    const envelope = encryptEnvelope(key, 1, label, value, nonce);
    const expected = reference("seal", hex(key), hex(nonce), hex(label), hex(JSON.stringify(value)));
    expect(hex(fromBase64(envelope.data))).toBe(expected);
    expect(fromBase64(envelope.nonce)).toEqual(nonce);
  });

  it("opens what the C library sealed, and the C library opens what we wrapped", () => {
    const data = reference("seal", hex(key), hex(nonce), hex(label), hex(JSON.stringify(value)));
    const envelope = { v: 1 as const, kv: 1, nonce: toBase64(nonce), data: toBase64(bytesOf(data)) };
    expect(decryptEnvelope(key, label, envelope)).toEqual(value);

    const secret = fill(32, 7);
    const wrapped = wrapKey(key, secret, userKeyAad(ITEM, "recovery"));
    const args = [hex(key), hex(fromBase64(wrapped.nonce))];
    expect(reference("open", ...args, hex(userKeyAad(ITEM, "recovery")), hex(fromBase64(wrapped.ciphertext)))).toBe(hex(secret));
    expect(reference("open", ...args, hex(userKeyAad(ITEM, "passphrase")), hex(fromBase64(wrapped.ciphertext)))).toBe("fail");
  });

  it("derives the passphrase key as Argon2id 1.3 over the NFKC UTF-8 bytes", () => {
    const salt = fill(16, 1);
    const kdf = { alg: "argon2id13" as const, salt: toBase64(salt), opsLimit: 3, memLimit: 67_108_864 };
    const typed = "Ｐａｓｓ ｗｏｒｄ café";
    const expected = reference("argon2id", hex(typed.normalize("NFKC")), hex(salt), 3, 67_108_864);
    expect(hex(derivePassphraseKey(typed, kdf))).toBe(expected);
  }, 30_000);

  it("derives the Recovery Key's wrap key and check value with crypto_kdf_derive_from_key", () => {
    const seed = fill(32, 0x10);
    const { wrapKey: wrap, check } = deriveRecoveryKeys(seed);
    expect(hex(wrap)).toBe(reference("kdf", hex(seed), 1, RECOVERY_KDF_CONTEXT));
    expect(hex(check)).toBe(reference("kdf", hex(seed), 2, RECOVERY_KDF_CONTEXT));
  });

  it("matches public keys and makes safety codes from the standard X25519 and BLAKE2b", () => {
    const secret = fill(32, 0x21);
    const publicKey = toBase64(bytesOf(reference("public", hex(secret))));
    expect(matchesPublicKey(secret, publicKey)).toBe(true);
    const digest = reference("hash32", hex(fromBase64(publicKey)));
    expect(safetyCode(publicKey)).toBe(digest.slice(0, 24).match(/.{4}/g)!.join(" "));
  });
});

// What a restart opens before the library has loaded: the same bytes as the C library, for
// messages inside one block, across blocks, empty, and with a label outside ASCII.
describe("the plain JavaScript forms, against the C library", () => {
  const key = fill(32, 0x33);
  const nonce = fill(24, 0x90);
  const secret = fill(32, 0x55);
  const messages: [string, Uint8Array][] = [
    ["empty", new Uint8Array(0)],
    ["a workspace key", fill(32, 0xa0)],
    ["several blocks", fill(1000, 3)],
  ];
  const labels = [itemLabel(WS, ITEM, "request"), "étiquette ✓"];

  it.each(messages)("XChaCha20-Poly1305 seals and opens a message (%s) as the C library does", (_name, message) => {
    for (const label of labels) {
      const ad = new TextEncoder().encode(label);
      const expected = reference("seal", hex(key), hex(nonce), hex(ad), hex(message));
      expect(hex(aeadSeal(key, ad, message, nonce))).toBe(expected);
      expect(aeadOpen(key, ad, bytesOf(expected), nonce)).toEqual(message);
      const tampered = bytesOf(expected);
      tampered[0]! ^= 1;
      expect(() => aeadOpen(key, ad, tampered, nonce)).toThrow();
      expect(() => aeadOpen(key, new TextEncoder().encode(`${label}x`), bytesOf(expected), nonce)).toThrow();
    }
  });

  it.each(messages)("sealed boxes (%s) open on either side, only for their recipient", (_name, message) => {
    const publicKey = bytesOf(reference("public", hex(secret)));
    expect(publicKeyOf(secret)).toEqual(publicKey);
    const fromC = bytesOf(reference("boxseal", hex(publicKey), hex(message)));
    expect(sealedBoxOpen(fromC, publicKey, secret)).toEqual(message);
    const ours = sealedBoxSeal(message, publicKey);
    expect(reference("boxopen", hex(publicKey), hex(secret), hex(ours))).toBe(hex(message));
    const other = fill(32, 0x77);
    expect(() => sealedBoxOpen(fromC, bytesOf(reference("public", hex(other))), other)).toThrow();
    ours[ours.length - 1]! ^= 1;
    expect(reference("boxopen", hex(publicKey), hex(secret), hex(ours))).toBe("fail");
    expect(() => sealedBoxOpen(ours, publicKey, secret)).toThrow();
  });

  it("refuses, as the C library does, a sealed box from a public key of small order", () => {
    const publicKey = bytesOf(reference("public", hex(secret)));
    for (const ephemeral of [new Uint8Array(32), Uint8Array.of(1, ...new Uint8Array(31))]) {
      const sealed = new Uint8Array([...ephemeral, ...fill(48, 1)]);
      expect(reference("boxopen", hex(publicKey), hex(secret), hex(sealed))).toBe("fail");
      expect(() => sealedBoxOpen(sealed, publicKey, secret)).toThrow();
    }
  });

  it("hashes as crypto_generichash does", () => {
    const publicKey = bytesOf(reference("public", hex(secret)));
    expect(hex(genericHash(32, publicKey))).toBe(reference("hash32", hex(publicKey)));
  });
});
