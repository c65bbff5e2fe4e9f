import { decryptEnvelope, encryptEnvelope } from "../crypto/envelope";
import { fromBase64, toBase64 } from "../crypto/bytes";
import { newWorkspaceKey } from "../crypto/keyRing";
import { localRowLabel } from "../crypto/labels";
import type { SecureStore } from "../platform/bridgeTypes";

export const LOCAL_DB_KEY_BYTES = 32;
/** The local key is never rotated: its envelopes always carry key version 1. */
const LOCAL_KEY_VERSION = 1;

export type LocalTable = "items" | "outbox" | "history" | "kv";

/** Seals and opens the payload columns of the local database under the user's local key. */
export interface RowCipher {
  encrypt(table: LocalTable, rowKey: string, value: unknown): string;
  /** The value, or undefined when the text is not an envelope that opens for this row. */
  decrypt(table: LocalTable, rowKey: string, text: unknown): unknown;
}

/**
 * The envelope text exactly as `encrypt` writes it. Base64 holds no quote or backslash, so a
 * text of this form is that JSON object; its parts are taken without parsing a copy of the
 * ciphertext. Any other text goes through the JSON parser.
 */
const WRITTEN_ENVELOPE = /^\{"v":1,"kv":(0|[1-9]\d{0,14}),"nonce":"([A-Za-z0-9+/=]*)","data":"([A-Za-z0-9+/=]*)"\}$/;

export function createRowCipher(key: Uint8Array): RowCipher {
  if (!(key instanceof Uint8Array) || key.length !== LOCAL_DB_KEY_BYTES) {
    throw new Error("The local DB key must be 32 bytes");
  }
  return {
    encrypt: (table, rowKey, value) =>
      JSON.stringify(encryptEnvelope(key, LOCAL_KEY_VERSION, localRowLabel(table, rowKey), value)),
    decrypt: (table, rowKey, text) => {
      try {
        if (typeof text !== "string") return undefined;
        const written = WRITTEN_ENVELOPE.exec(text);
        if (written) return decryptEnvelope(key, localRowLabel(table, rowKey), { v: 1, kv: Number(written[1]), nonce: written[2]!, data: written[3]! });
        const envelope: unknown = JSON.parse(text);
        if (typeof envelope !== "object" || envelope === null) return undefined;
        const { v, kv, nonce, data } = envelope as Record<string, unknown>;
        if (v !== 1 || typeof kv !== "number" || typeof nonce !== "string" || typeof data !== "string") {
          return undefined;
        }
        return decryptEnvelope(key, localRowLabel(table, rowKey), { v: 1, kv, nonce, data });
      } catch {
        return undefined;
      }
    },
  };
}

export const localDbKeyName = (userId: string): string => `vl.localDbKey.${userId}`;

/**
 * The user's local database key. Only a missing or malformed stored key is replaced: a failing
 * read or write of the credential store fails, so a passing fault never orphans the user's rows.
 */
export async function getLocalDbKey(secureStore: SecureStore, userId: string): Promise<Uint8Array> {
  const name = localDbKeyName(userId);
  const stored = await secureStore.get(name);
  if (typeof stored === "string") {
    try {
      const key = fromBase64(stored);
      if (key.length === LOCAL_DB_KEY_BYTES) return key;
    } catch {
      // Not Base64: replaced below.
    }
  }
  const key = newWorkspaceKey();
  await secureStore.set(name, toBase64(key));
  return key;
}
