import { beforeAll, describe, expect, it } from "vitest";
import { z } from "zod";
import { seal } from "./aead";
import { toBase64, utf8 } from "./bytes";
import {
  CANNOT_DECRYPT,
  decodeItemPayload,
  decryptEnvelope,
  encodeItemPayload,
  encryptEnvelope,
  openPlainEnvelope,
  type ItemContext,
  type WorkspaceKeys,
} from "./envelope";
import { EnvelopeDecodeError, MissingWorkspaceKeyError } from "./errors";
import { itemLabel } from "./labels";
import { loadCrypto } from "./sodium";
import { openWorkspaceMetadata, sealWorkspaceMetadata } from "./workspaceMetadata";

const WS = "0190d8a4-7c1e-7a00-8000-000000000001";
const OTHER_WS = "0190d8a4-7c1e-7a00-8000-000000000002";
const ITEM = "0190d8a4-7c1e-7a00-8000-0000000000a1";
const OTHER_ITEM = "0190d8a4-7c1e-7a00-8000-0000000000a2";

const keyOf = (fill: number) => new Uint8Array(32).fill(fill);

/** A key ring holding the given versions of each workspace. */
function ring(keys: Record<string, Record<number, Uint8Array>>): WorkspaceKeys {
  return {
    get: (workspaceId, version) => keys[workspaceId]?.[version],
    current: (workspaceId) => {
      const versions = Object.keys(keys[workspaceId] ?? {}).map(Number);
      if (versions.length === 0) return undefined;
      const keyVersion = Math.max(...versions);
      return { keyVersion, key: keys[workspaceId]![keyVersion]! };
    },
  };
}

const FolderSchema = z.object({
  schemaVersion: z.literal(1).default(1),
  name: z.string().min(1),
  description: z.string().default(""),
});

function failure(run: () => unknown): { name: string; message: string } {
  try {
    run();
  } catch (error) {
    const { name, message } = error as Error;
    return { name, message };
  }
  throw new Error("expected a failure");
}

beforeAll(async () => {
  await loadCrypto();
});

describe("sealing and opening", () => {
  it("pins the wire format: field order, Base64 and the label as additional data", () => {
    const envelope = encryptEnvelope(keyOf(1), 3, "vlr|label", { a: [1, "é"] }, new Uint8Array(24).fill(2));
    expect(JSON.stringify(envelope)).toMatchInlineSnapshot(
      `"{"v":1,"kv":3,"nonce":"AgICAgICAgICAgICAgICAgICAgICAgIC","data":"t0RXzZAszWGCosizLy2uAuS8bBclTj2CNxriA+lU"}"`,
    );
    expect(decryptEnvelope(keyOf(1), "vlr|label", envelope)).toEqual({ a: [1, "é"] });
  });

  it("draws a new nonce for every envelope", () => {
    const first = encryptEnvelope(keyOf(1), 1, "l", { x: 1 });
    const second = encryptEnvelope(keyOf(1), 1, "l", { x: 1 });
    expect(first.nonce).not.toBe(second.nonce);
    expect(first.data).not.toBe(second.data);
    expect([decryptEnvelope(keyOf(1), "l", first), decryptEnvelope(keyOf(1), "l", second)]).toEqual([{ x: 1 }, { x: 1 }]);
  });

  // The last is larger than the library's working area starts, so sealing grows it.
  it.each([null, 0, "text", [1, 2], { nested: { deep: true } }, { body: "ü€😀".repeat(40_000) }])("round-trips the JSON value %#", (value) => {
    expect(decryptEnvelope(keyOf(4), "l", encryptEnvelope(keyOf(4), 1, "l", value))).toEqual(value);
  });

  it("refuses values without a JSON form, key versions below 1, and keys and nonces of the wrong length", () => {
    expect(() => encryptEnvelope(keyOf(1), 1, "l", undefined)).toThrow("Only JSON values can be encrypted");
    expect(() => encryptEnvelope(keyOf(1), 0, "l", {})).toThrow(RangeError);
    expect(() => encryptEnvelope(new Uint8Array(16), 1, "l", {})).toThrow("invalid key length");
    expect(() => encryptEnvelope(keyOf(1), 1, "l", {}, new Uint8Array(12))).toThrow("invalid public_nonce length");
  });

  const sealed = () => encryptEnvelope(keyOf(1), 1, "l", { ok: true });
  const flipLastByte = (data: string) => {
    const bytes = Buffer.from(data, "base64");
    bytes[bytes.length - 1]! ^= 1;
    return bytes.toString("base64");
  };
  it.each([
    ["another key", () => decryptEnvelope(keyOf(2), "l", sealed())],
    ["another label", () => decryptEnvelope(keyOf(1), "m", sealed())],
    ["altered data", () => decryptEnvelope(keyOf(1), "l", { ...sealed(), data: flipLastByte(sealed().data) })],
    ["data that is not Base64", () => decryptEnvelope(keyOf(1), "l", { ...sealed(), data: "@@@@" })],
    ["Base64 with stray bits", () => decryptEnvelope(keyOf(1), "l", { ...sealed(), nonce: "A".repeat(30) + "B=" })],
    ["a short nonce", () => decryptEnvelope(keyOf(1), "l", { ...sealed(), nonce: "AAAA" })],
    ["a short key", () => decryptEnvelope(new Uint8Array(16), "l", sealed())],
  ])("fails to open with %s", (_case, run) => {
    expect(failure(run)).toEqual({ name: "EnvelopeDecodeError", message: CANNOT_DECRYPT });
  });

  it.each([
    ["invalid UTF-8", new Uint8Array([0x7b, 0xff, 0x7d])],
    ["a byte-order mark", utf8("\uFEFF{}")],
    ["text that is not JSON", utf8("{nope")],
  ])("a good decryption of %s fails as not valid JSON", (_case, plaintext) => {
    const nonce = new Uint8Array(24);
    const envelope = { v: 1 as const, kv: 1, nonce: toBase64(nonce), data: toBase64(seal(keyOf(1), "l", plaintext, nonce)) };
    const error = failure(() => decryptEnvelope(keyOf(1), "l", envelope));
    expect(error).toEqual({ name: "EnvelopeDecodeError", message: "Decrypted data is not valid JSON" });
  });

  it("keeps the underlying failure as the cause", () => {
    try {
      decryptEnvelope(keyOf(2), "l", sealed());
    } catch (error) {
      expect(error).toBeInstanceOf(EnvelopeDecodeError);
      expect((error as Error).cause).toBeInstanceOf(Error);
    }
  });

  it("opens only version 1 with decryptEnvelope and only version 0 with openPlainEnvelope", () => {
    const plain = { v: 0 as const, data: Buffer.from('{"a":1}').toString("base64") };
    expect(failure(() => decryptEnvelope(keyOf(1), "l", plain)).message).toBe("Expected a v1 envelope, got v0");
    expect(openPlainEnvelope(plain)).toEqual({ a: 1 });
    expect(failure(() => openPlainEnvelope(sealed())).message).toBe("Unsupported envelope version 1");
    for (const data of ["@@@@", Buffer.from([0xff]).toString("base64"), Buffer.from("{").toString("base64")]) {
      expect(failure(() => openPlainEnvelope({ v: 0, data }))).toEqual({
        name: "EnvelopeDecodeError",
        message: "Envelope data is not valid base64 JSON",
      });
    }
  });
});

describe("item payloads", () => {
  const keys = ring({ [WS]: { 1: keyOf(1), 2: keyOf(2) }, [OTHER_WS]: { 1: keyOf(1) } });
  const context = (overrides: Partial<ItemContext> = {}): ItemContext => ({
    workspaceId: WS,
    itemId: ITEM,
    type: "folder",
    keyRing: keys,
    ...overrides,
  });

  it("seals with the workspace's current key and opens to the parsed payload", () => {
    const envelope = encodeItemPayload(context(), { name: "Folder", extra: 1 });
    expect(envelope.kv).toBe(2);
    expect(decodeItemPayload(context(), envelope, FolderSchema)).toEqual({ schemaVersion: 1, name: "Folder", description: "" });
    expect(decryptEnvelope(keyOf(2), itemLabel(WS, ITEM, "folder"), envelope)).toEqual({ name: "Folder", extra: 1 });
  });

  it.each([
    ["another item id", { itemId: OTHER_ITEM }],
    ["another workspace (same key bytes)", { workspaceId: OTHER_WS, keyRing: ring({ [OTHER_WS]: { 2: keyOf(2) } }) }],
    ["another item type", { type: "request" as const }],
    ["the workspace metadata label", { type: "workspace" as const, itemId: WS }],
  ])("an item envelope opened as %s cannot be decrypted", (_case, overrides) => {
    const envelope = encodeItemPayload(context(), { name: "Folder" });
    expect(failure(() => decodeItemPayload(context(overrides), envelope, FolderSchema))).toEqual({
      name: "EnvelopeDecodeError",
      message: "This item can’t be decrypted",
    });
  });

  it("opens only with the key of exactly the envelope's version", () => {
    const onlyV1 = ring({ [WS]: { 1: keyOf(1) } });
    const envelope = encodeItemPayload(context(), { name: "Folder" });
    const error = failure(() => decodeItemPayload(context({ keyRing: onlyV1 }), envelope, FolderSchema));
    expect(error).toEqual({ name: "MissingWorkspaceKeyError", message: `No key v2 for workspace ${WS}` });
    // A version 1 envelope whose kv was raised to 2 is never tried with version 1's key either.
    const old = encodeItemPayload(context({ keyRing: onlyV1 }), { name: "Folder" });
    expect(failure(() => decodeItemPayload(context(), { ...old, kv: 2 }, FolderSchema)).message).toBe(CANNOT_DECRYPT);
  });

  it("refuses to seal without a key, with a MissingWorkspaceKeyError that is an envelope error", () => {
    let error: unknown;
    try {
      encodeItemPayload(context({ keyRing: ring({}) }), { name: "Folder" });
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(MissingWorkspaceKeyError);
    expect(error).toBeInstanceOf(EnvelopeDecodeError);
    expect((error as Error).message).toBe(`No key for workspace ${WS}`);
  });

  it("refuses plaintext envelopes unless the context allows them", () => {
    const plain = { v: 0 as const, data: Buffer.from('{"name":"Folder"}').toString("base64") };
    expect(failure(() => decodeItemPayload(context(), plain, FolderSchema))).toEqual({
      name: "EnvelopeDecodeError",
      message: "Plaintext envelopes are not accepted",
    });
    expect(decodeItemPayload(context({ allowPlaintext: true }), plain, FolderSchema).name).toBe("Folder");
  });

  it("refuses an unknown envelope version", () => {
    const odd = { v: 2, kv: 1, nonce: "", data: "" } as unknown as Parameters<typeof decodeItemPayload>[1];
    expect(failure(() => decodeItemPayload(context(), odd, FolderSchema)).message).toBe("Expected a v1 envelope, got v2");
  });

  it("checks the schema after a good decryption, keeping the schema's issues as the cause", () => {
    const envelope = encodeItemPayload(context(), { description: "no name" });
    try {
      decodeItemPayload(context(), envelope, FolderSchema);
      expect.unreachable();
    } catch (error) {
      expect((error as Error).message).toBe("Payload does not match its schema");
      expect((error as Error).cause).toBeInstanceOf(z.ZodError);
    }
  });
});

describe("workspace metadata", () => {
  const keys = ring({ [WS]: { 1: keyOf(5) } });

  it("seals the trimmed name and opens it with the description defaulted", () => {
    const envelope = sealWorkspaceMetadata(WS, keys, { schemaVersion: 1, name: "  Team  ", description: "" });
    expect(openWorkspaceMetadata(WS, keys, envelope)).toEqual({ schemaVersion: 1, name: "Team", description: "" });
  });

  it("does not open for another workspace, nor as an item of the workspace", () => {
    const envelope = sealWorkspaceMetadata(WS, keys, { schemaVersion: 1, name: "Team", description: "" });
    const copied = ring({ [OTHER_WS]: { 1: keyOf(5) } });
    expect(failure(() => openWorkspaceMetadata(OTHER_WS, copied, envelope)).message).toBe(CANNOT_DECRYPT);
    const asItem = { workspaceId: WS, itemId: WS, type: "collection" as const, keyRing: keys };
    expect(failure(() => decodeItemPayload(asItem, envelope, FolderSchema)).message).toBe(CANNOT_DECRYPT);
  });

  it("refuses metadata whose content breaks the schema", () => {
    const envelope = encodeItemPayload({ workspaceId: WS, itemId: WS, type: "workspace", keyRing: keys }, { name: "x".repeat(81) });
    expect(failure(() => openWorkspaceMetadata(WS, keys, envelope)).message).toBe("Payload does not match its schema");
  });
});
