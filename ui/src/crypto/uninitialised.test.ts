import { describe, expect, it } from "vitest";
import { z } from "zod";
import { decodeItemPayload, decryptEnvelope, encodeItemPayload, encryptEnvelope, openPlainEnvelope } from "./envelope";
import { inThreadKeyOps } from "./keyOps";
import {
  constantTimeEqual,
  derivePassphraseKey,
  deriveRecoveryKeys,
  isRecoveryWord,
  isValidRecoveryWords,
  matchesPublicKey,
  newKdfParams,
  normalizePassphrase,
  normalizeRecoveryWords,
  safetyCode,
  unwrapKey,
  wrapForRecovery,
  wrapKey,
} from "./userKeys";
import { openWorkspaceMetadata, sealWorkspaceMetadata } from "./workspaceMetadata";

// This file never calls initCrypto: every routine must refuse to run.
const NOT_READY = "initCrypto(sodium) has not been called";
const key = new Uint8Array(32);
const ring = { get: () => key, current: () => ({ keyVersion: 1, key }) };
const context = { workspaceId: "w", itemId: "i", type: "folder" as const, keyRing: ring };
const v1 = { v: 1 as const, kv: 1, nonce: "A".repeat(32), data: "AAAA" };
const kdf = { alg: "argon2id13" as const, salt: "A".repeat(24), opsLimit: 3, memLimit: 67_108_864 };
const wrapped = { nonce: "A".repeat(32), ciphertext: "A".repeat(64) };

describe("before initCrypto", () => {
  it.each<[string, () => unknown]>([
    ["encryptEnvelope", () => encryptEnvelope(key, 1, "l", {})],
    ["decryptEnvelope", () => decryptEnvelope(key, "l", v1)],
    ["openPlainEnvelope", () => openPlainEnvelope({ v: 0, data: "e30=" })],
    ["encodeItemPayload", () => encodeItemPayload(context, {})],
    ["decodeItemPayload", () => decodeItemPayload(context, v1, z.unknown())],
    ["sealWorkspaceMetadata", () => sealWorkspaceMetadata("w", ring, { schemaVersion: 1, name: "n", description: "" })],
    ["openWorkspaceMetadata", () => openWorkspaceMetadata("w", ring, v1)],
    ["normalizePassphrase", () => normalizePassphrase("p")],
    ["derivePassphraseKey", () => derivePassphraseKey("p", kdf)],
    ["wrapKey", () => wrapKey(key, key, "l")],
    ["unwrapKey", () => unwrapKey(key, wrapped, "l")],
    ["matchesPublicKey", () => matchesPublicKey(key, "A".repeat(44))],
    ["constantTimeEqual", () => constantTimeEqual(key, key)],
    ["newKdfParams", () => newKdfParams()],
    ["deriveRecoveryKeys", () => deriveRecoveryKeys(key)],
    ["normalizeRecoveryWords", () => normalizeRecoveryWords("a b")],
    ["isValidRecoveryWords", () => isValidRecoveryWords("a b")],
    ["isRecoveryWord", () => isRecoveryWord("abandon")],
    ["wrapForRecovery", () => wrapForRecovery("u", key)],
    ["safetyCode", () => safetyCode("A".repeat(44))],
  ])("%s fails", (_name, run) => {
    expect(run).toThrow(new Error(NOT_READY));
  });

  it.each([
    ["generate", () => inThreadKeyOps.generate("u", "p")],
    ["rewrapWithPassphrase", () => inThreadKeyOps.rewrapWithPassphrase("u", key, "p")],
    ["unwrapWithRecovery", () => inThreadKeyOps.unwrapWithRecovery("u", {} as never, "words")],
    ["encryptExport", () => inThreadKeyOps.encryptExport({}, "p")],
  ])("the key operation %s is rejected", async (_name, run) => {
    await expect(run()).rejects.toThrow(NOT_READY);
  });
});
