import { beforeAll, describe, expect, it } from "vitest";
import { ApiError, networkError } from "../shared/api/apiError";
import type { WorkspaceKeyList } from "../shared/api/records";
import type { UserKeyMaterial } from "../shared/records/keyMaterial";
import type { SecureStore } from "../platform/bridgeTypes";
import { toBase64 } from "./bytes";
import { decryptEnvelope, encodeItemPayload } from "./envelope";
import {
  createEncryptionState,
  privateKeyName,
  type EncryptionStatus,
  type KeyService,
  type KeyValueRows,
} from "./encryptionState";
import { itemLabel } from "./labels";
import { KeyRing, newWorkspaceKey, openSealedWorkspaceKey, sealWorkspaceKey } from "./keyRing";
import { loadCrypto, type Sodium } from "./sodium";

const USER = "0190a000-0000-7000-8000-0000000000u1";
const WS = "0190a000-0000-7000-8000-00000000000a";
const b64 = (length: number, fill = 1) => Buffer.alloc(length, fill).toString("base64");

let lib: Sodium;
let own: { publicKey: string; privateKey: Uint8Array };
let stranger: { publicKey: string; privateKey: Uint8Array };

beforeAll(async () => {
  lib = await loadCrypto();
  const pair = () => {
    const keys = lib.crypto_box_keypair();
    return { publicKey: toBase64(keys.publicKey), privateKey: keys.privateKey };
  };
  own = pair();
  stranger = pair();
});

function material(publicKey = own.publicKey): UserKeyMaterial {
  const wrapped = { nonce: b64(24), ciphertext: b64(48) };
  return {
    publicKey,
    kdf: { alg: "argon2id13", salt: b64(16), opsLimit: 3, memLimit: 67_108_864 },
    privateKeyByPassphrase: wrapped,
    privateKeyByRecovery: wrapped,
    recoveryKeyCheck: b64(32),
    keyVersion: 1,
  };
}

/** A credential store in memory whose calls can be made to fail. */
function memorySecureStore(initial: Record<string, string>) {
  const values = new Map(Object.entries(initial));
  const failing = { get: false, set: false, delete: false };
  const guard = (call: keyof typeof failing) => {
    if (failing[call]) throw new Error("The credential store is locked");
  };
  const store: SecureStore = {
    get: async (key) => (guard("get"), values.get(key) ?? null),
    set: async (key, value) => void (guard("set"), values.set(key, value)),
    delete: async (key) => void (guard("delete"), values.delete(key)),
  };
  return { store, values, failing };
}

function memoryKv(): KeyValueRows {
  const values = new Map<string, string>();
  return { get: async (name) => values.get(name) ?? null, set: async (name, value) => void values.set(name, value) };
}

/** The service's key calls, answering as told and recording what was asked. */
function keyService(answers: { material?: UserKeyMaterial | Error; lists?: Record<string, WorkspaceKeyList | Error> }) {
  const calls: string[] = [];
  const answer = <T>(value: T | Error | undefined): Promise<T> =>
    value instanceof Error || value === undefined ? Promise.reject(value ?? new Error("unexpected call")) : Promise.resolve(value);
  const api: KeyService = {
    keys: {
      getMine: () => {
        calls.push("keys.getMine");
        return answer(answers.material);
      },
    },
    workspaceKeys: {
      getMine: (workspaceId) => {
        calls.push(`workspaceKeys.getMine ${workspaceId}`);
        return answer(answers.lists?.[workspaceId]);
      },
    },
  };
  return { api, calls };
}

function setUp(options: { material?: UserKeyMaterial | Error; lists?: Record<string, WorkspaceKeyList | Error>; stored?: string } = {}) {
  const secure = memorySecureStore(options.stored === undefined ? {} : { [privateKeyName(USER)]: options.stored });
  const service = keyService(options);
  const local = { kv: memoryKv(), askedFor: [] as string[], opens: true };
  const ring = new KeyRing();
  const kv = async (userId: string) => {
    local.askedFor.push(userId);
    if (!local.opens) throw new Error("No local store is open");
    return local.kv;
  };
  const state = createEncryptionState({ secureStore: secure.store, api: service.api, kv, keyRing: ring });
  return { secure, service, local, ring, state };
}

const user = (encryptionSetUp = true) => ({ id: USER, encryptionSetUp });

describe("encryptionStatus", () => {
  type Case = {
    setUp?: boolean;
    stored?: "own" | "stranger" | "not base64" | "none";
    readFails?: boolean;
    answer?: "material" | "not found" | "offline" | "server error";
    savedCopy?: boolean;
    status?: EncryptionStatus;
    fails?: string;
    calls: string[];
    keyKept?: boolean;
  };
  const cases: [string, Case][] = [
    ["never set up", { setUp: false, stored: "own", status: "needsSetup", calls: [], keyKept: true }],
    ["no stored key", { stored: "none", status: "locked", calls: [] }],
    ["a stored key that cannot be read", { readFails: true, status: "locked", calls: [], keyKept: true }],
    ["a matching stored key", { answer: "material", status: "unlocked", calls: ["keys.getMine"], keyKept: true }],
    ["key material the service does not have", { answer: "not found", status: "needsSetup", calls: ["keys.getMine"], keyKept: true }],
    ["offline with a saved copy", { answer: "offline", savedCopy: true, status: "unlocked", calls: ["keys.getMine"], keyKept: true }],
    ["offline without a saved copy", { answer: "offline", fails: "Can't reach Velloran servers.", calls: ["keys.getMine"], keyKept: true }],
    ["a service failure, even with a saved copy", { answer: "server error", savedCopy: true, fails: "Boom", calls: ["keys.getMine"], keyKept: true }],
    ["a stored key that does not match", { stored: "stranger", answer: "material", status: "locked", calls: ["keys.getMine"], keyKept: false }],
    ["a stored key that is not Base64", { stored: "not base64", answer: "material", status: "locked", calls: ["keys.getMine"], keyKept: false }],
  ];

  it.each(cases)("%s", async (_name, c) => {
    const storedText = { own: toBase64(own.privateKey), stranger: toBase64(stranger.privateKey), "not base64": "%%%", none: undefined }[
      c.stored ?? "own"
    ];
    const answers = {
      material: material(),
      "not found": new ApiError(404, "NOT_FOUND", "Not found"),
      offline: networkError(new TypeError("fetch failed")),
      "server error": new ApiError(500, "INTERNAL", "Boom"),
    };
    const { secure, service, local, state } = setUp({ stored: storedText, material: answers[c.answer ?? "material"] });
    if (c.savedCopy) await local.kv.set("keys.me", JSON.stringify(material()));
    secure.failing.get = c.readFails === true;

    const result = state.encryptionStatus(user(c.setUp ?? true));
    if (c.fails) await expect(result).rejects.toThrow(c.fails);
    else expect(await result).toBe(c.status);

    expect(service.calls).toEqual(c.calls);
    expect(secure.values.has(privateKeyName(USER))).toBe(c.keyKept ?? false);
    if (c.status === "unlocked") {
      expect(state.unlockedKeys()).toEqual({ userId: USER, publicKey: own.publicKey, privateKey: own.privateKey });
    } else {
      expect(() => state.unlockedKeys()).toThrow("Encryption is locked");
    }
  });

  it("keeps the fetched key material for offline use in that user's rows", async () => {
    const { local, state } = setUp({ stored: toBase64(own.privateKey), material: material() });
    await state.encryptionStatus(user());
    expect(JSON.parse((await local.kv.get("keys.me"))!)).toEqual(material());
    expect(local.askedFor).toEqual([USER]);
  });

  it.each([
    ["the same key material", () => material(), "unlocked", 0, true],
    ["another public key", () => material(stranger.publicKey), "locked", 1, false],
  ] as const)(
    "after unlocking from the copies, the service answering %s: the stored key is read again only to check it",
    async (_name, answered, status, reads, keyKept) => {
      const { secure, local, state } = setUp({ stored: toBase64(own.privateKey), material: answered() });
      await local.kv.set("keys.me", JSON.stringify(material()));
      const get = secure.store.get;
      let read = 0;
      secure.store.get = (key) => (read++, get(key));
      expect(await state.unlockFromCopy(USER)).toBe(true);
      read = 0;
      expect(await state.encryptionStatus(user())).toBe(status);
      expect(read).toBe(reads);
      expect(secure.values.has(privateKeyName(USER))).toBe(keyKept);
      if (status === "unlocked") expect(state.unlockedKeys().publicKey).toBe(own.publicKey);
    },
  );

  it("still unlocks online when the user's rows cannot be opened", async () => {
    const { local, state } = setUp({ stored: toBase64(own.privateKey), material: material() });
    local.opens = false;
    expect(await state.encryptionStatus(user())).toBe("unlocked");
  });
});

describe("workspace keys", () => {
  function unlockedWith(lists: Record<string, WorkspaceKeyList | Error>) {
    const context = setUp({ stored: toBase64(own.privateKey), material: material(), lists });
    return { ...context, unlock: () => context.state.encryptionStatus(user()) };
  }

  it("loads the versions that open; the one that does not is skipped and 1 stays current", async () => {
    const v1 = newWorkspaceKey();
    const { state, ring, service, unlock } = unlockedWith({
      [WS]: {
        keys: [
          { keyVersion: 1, sealedKey: sealWorkspaceKey(v1, own.publicKey) },
          { keyVersion: 2, sealedKey: sealWorkspaceKey(newWorkspaceKey(), stranger.publicKey) },
        ],
      },
    });
    await unlock();
    await state.loadWorkspaceKeys(WS);
    await state.loadWorkspaceKeys(WS);
    expect(service.calls.filter((call) => call.startsWith("workspaceKeys"))).toEqual([`workspaceKeys.getMine ${WS}`]);
    expect(ring.current(WS)).toEqual({ keyVersion: 1, key: v1 });
    expect(ring.get(WS, 2)).toBeNull();
    const envelope = encodeItemPayload({ workspaceId: WS, itemId: "i1", type: "request", keyRing: ring }, { a: 1 });
    expect(envelope.kv).toBe(1);
    expect(decryptEnvelope(v1, itemLabel(WS, "i1", "request"), envelope)).toEqual({ a: 1 });
  });

  it.each([
    ["with a saved copy", true, null],
    ["without a saved copy", false, "Can't reach Velloran servers."],
  ])("offline %s", async (_name, saved, failure) => {
    const key = newWorkspaceKey();
    const list = { keys: [{ keyVersion: 1, sealedKey: sealWorkspaceKey(key, own.publicKey) }] };
    const { state, ring, local, unlock } = unlockedWith({ [WS]: networkError(new TypeError("fetch failed")) });
    await unlock();
    if (saved) await local.kv.set(`workspaceKeys.${WS}`, JSON.stringify(list));
    const load = state.loadWorkspaceKeys(WS);
    if (failure) {
      await expect(load).rejects.toThrow(failure);
      expect(ring.has(WS)).toBe(false);
    } else {
      await load;
      expect(ring.get(WS, 1)).toEqual(key);
    }
  });

  it("opens a key that came from the copies again only when the service lists it sealed anew", async () => {
    const [kept, old, renewed] = [newWorkspaceKey(), newWorkspaceKey(), newWorkspaceKey()];
    const v1 = { keyVersion: 1, sealedKey: sealWorkspaceKey(kept, own.publicKey) };
    const { state, ring, local, unlock } = unlockedWith({ [WS]: { keys: [v1, { keyVersion: 2, sealedKey: sealWorkspaceKey(renewed, own.publicKey) }] } });
    await unlock();
    await local.kv.set(`workspaceKeys.${WS}`, JSON.stringify({ keys: [v1, { keyVersion: 2, sealedKey: sealWorkspaceKey(old, own.publicKey) }] }));
    expect(await state.loadWorkspaceKeysFromCopy(WS)).toBe(true);
    const fromCopy = ring.get(WS, 1);
    expect(fromCopy).toEqual(kept);
    await state.loadWorkspaceKeys(WS);
    // The same array: the service's copy of version 1 was not opened a second time.
    expect(ring.get(WS, 1)).toBe(fromCopy);
    expect(ring.get(WS, 1)).toEqual(kept);
    expect(ring.get(WS, 2)).toEqual(renewed);
  });

  it("keeps the fetched list for offline use", async () => {
    const list = { keys: [{ keyVersion: 1, sealedKey: sealWorkspaceKey(newWorkspaceKey(), own.publicKey) }] };
    const { state, local, unlock } = unlockedWith({ [WS]: list });
    await unlock();
    await state.loadWorkspaceKeys(WS);
    expect(JSON.parse((await local.kv.get(`workspaceKeys.${WS}`))!)).toEqual(list);
  });

  it("needs the unlocked keys", async () => {
    const { state, service } = unlockedWith({});
    await expect(state.loadWorkspaceKeys(WS)).rejects.toThrow("Encryption is locked");
    expect(service.calls).toEqual([]);
    expect(() => state.sealToSelf(newWorkspaceKey())).toThrow("Encryption is locked");
  });

  it("seals a key to the user's own public key", async () => {
    const { state, unlock } = unlockedWith({});
    await unlock();
    const key = newWorkspaceKey();
    const sealed = state.sealToSelf(key);
    expect(Buffer.from(sealed, "base64")).toHaveLength(80);
    expect(openSealedWorkspaceKey(sealed, own.publicKey, own.privateKey)).toEqual(key);
  });
});

describe("openSealedWorkspaceKey", () => {
  it.each([
    ["sealed to someone else", () => sealWorkspaceKey(newWorkspaceKey(), stranger.publicKey), "This workspace key could not be opened"],
    ["not Base64", () => "%%%", "This workspace key could not be opened"],
    ["16 bytes long", () => sealWorkspaceKey(new Uint8Array(16).fill(7), own.publicKey), "Workspace key has the wrong length"],
  ])("refuses a key %s", (_name, sealed, message) => {
    let error: unknown;
    try {
      openSealedWorkspaceKey(sealed(), own.publicKey, own.privateKey);
    } catch (caught) {
      error = caught;
    }
    expect(error).toMatchObject({ name: "KeyMaterialError", message });
  });
});

describe("ending a session", () => {
  async function unlockedWithKeys() {
    const key = newWorkspaceKey();
    const context = setUp({
      stored: toBase64(own.privateKey),
      material: material(),
      lists: { [WS]: { keys: [{ keyVersion: 1, sealedKey: sealWorkspaceKey(key, own.publicKey) }] } },
    });
    await context.state.encryptionStatus(user());
    await context.state.loadWorkspaceKeys(WS);
    const other = newWorkspaceKey();
    context.ring.set("other", 3, other);
    return { ...context, held: [context.state.unlockedPrivateKey(), context.ring.get(WS, 1)!, other] };
  }

  it("wipeKeys zero-fills every key still referenced and deletes the stored private key", async () => {
    const { state, ring, secure, held } = await unlockedWithKeys();
    await state.wipeKeys(USER);
    for (const bytes of held) expect(bytes.every((byte) => byte === 0)).toBe(true);
    expect(() => state.unlockedKeys()).toThrow("Encryption is locked");
    expect(ring.has(WS)).toBe(false);
    expect(secure.values.has(privateKeyName(USER))).toBe(false);
  });

  it("wipeKeys without a user, or with a failing credential store, still wipes memory", async () => {
    const { state, secure, held } = await unlockedWithKeys();
    secure.failing.delete = true;
    await state.wipeKeys(USER);
    await state.wipeKeys(null);
    for (const bytes of held) expect(bytes.every((byte) => byte === 0)).toBe(true);
  });

  it("lockEncryption keeps the stored private key for the next start", async () => {
    const { state, ring, secure, held } = await unlockedWithKeys();
    state.lockEncryption();
    for (const bytes of held) expect(bytes.every((byte) => byte === 0)).toBe(true);
    expect(ring.has("other")).toBe(false);
    expect(secure.values.get(privateKeyName(USER))).toBe(toBase64(own.privateKey));
    expect(await state.encryptionStatus(user())).toBe("unlocked");
  });

  it("rememberUnlockedKey stores the key, and a failing store is the caller's failure", async () => {
    const { state, secure } = setUp();
    const key = new Uint8Array(own.privateKey);
    await state.rememberUnlockedKey(USER, material(), key);
    expect(secure.values.get(privateKeyName(USER))).toBe(toBase64(own.privateKey));
    expect(state.unlockedKeys().privateKey).toBe(key);
    secure.failing.set = true;
    await expect(state.rememberUnlockedKey(USER, material(), new Uint8Array(own.privateKey))).rejects.toThrow(
      "The credential store is locked",
    );
  });
});

describe("KeyRing", () => {
  it("answers the highest version as current, whatever the order set", () => {
    const ring = new KeyRing();
    const v3 = newWorkspaceKey();
    ring.set(WS, 3, v3);
    ring.set(WS, 1, newWorkspaceKey());
    expect(ring.current(WS)).toEqual({ keyVersion: 3, key: v3 });
    expect(ring.current("none")).toBeNull();
    expect(ring.has("none")).toBe(false);
  });

  it("forgets one workspace, zero-filling its keys", () => {
    const ring = new KeyRing();
    const mine = newWorkspaceKey();
    const kept = newWorkspaceKey();
    ring.set(WS, 1, mine);
    ring.set("other", 1, kept);
    ring.forget(WS);
    expect(mine.every((byte) => byte === 0)).toBe(true);
    expect(ring.get(WS, 1)).toBeNull();
    expect(ring.get("other", 1)).toBe(kept);
    expect(kept.some((byte) => byte !== 0)).toBe(true);
  });
});
