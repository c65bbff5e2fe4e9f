import { decryptEnvelopeParts, encryptEnvelope, envelopeOpener } from "../crypto/envelope";
import { NONCE_BYTES } from "../crypto/aead";
import { decodeBase64Into, fromBase64, parseJsonBytes, toBase64 } from "../crypto/bytes";
import { base64ByteLength } from "../shared/records/base64";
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
  /** The value, or undefined when the text (or its `holdSealed` form) is not an envelope that opens for this row. */
  decrypt(table: LocalTable, rowKey: string, text: unknown): unknown;
}

const WRITTEN_HEAD = '{"v":1,"kv":';
const WRITTEN_NONCE = ',"nonce":"';
const WRITTEN_DATA = '","data":"';
const WRITTEN_TAIL = '"}';
const MAX_KV_DIGITS = 15;
/** The Base64 length of a nonce. */
const NONCE_TEXT_LENGTH = 32;

/**
 * The nonce and ciphertext of an envelope text exactly as `encrypt` writes it, taken apart in
 * place (nothing of the ciphertext is copied or parsed); undefined when the text has another
 * form. Without quotes or backslashes inside the two texts, such a text is that JSON object; any
 * character outside the Base64 alphabet fails decoding, as it would after parsing.
 */
function writtenParts(text: string): { nonce: string; data: string } | undefined {
  if (!text.startsWith(WRITTEN_HEAD) || !text.endsWith(WRITTEN_TAIL) || text.includes("\\")) return undefined;
  let at = WRITTEN_HEAD.length;
  const digitsFrom = at;
  while (at < text.length && at - digitsFrom < MAX_KV_DIGITS + 1 && text.charCodeAt(at) >= 48 && text.charCodeAt(at) <= 57) at++;
  const digits = at - digitsFrom;
  if (digits === 0 || digits > MAX_KV_DIGITS || (digits > 1 && text.charCodeAt(digitsFrom) === 48)) return undefined;
  if (!text.startsWith(WRITTEN_NONCE, at)) return undefined;
  const nonceFrom = at + WRITTEN_NONCE.length;
  const nonceTo = text.indexOf('"', nonceFrom);
  if (nonceTo < 0 || !text.startsWith(WRITTEN_DATA, nonceTo)) return undefined;
  const dataFrom = nonceTo + WRITTEN_DATA.length;
  const dataTo = text.length - WRITTEN_TAIL.length;
  if (dataFrom > dataTo || text.indexOf('"', dataFrom) !== dataTo) return undefined;
  return { nonce: text.slice(nonceFrom, nonceTo), data: text.slice(dataFrom, dataTo) };
}

/**
 * A sealed column's text held compactly until it is opened: its nonce and ciphertext as bytes
 * (three quarters of the Base64), or the text as it is when it has another form or is not Base64
 * (it then opens, or fails to, as any text does). `decrypt` takes either.
 */
export type HeldSealed = Uint8Array | string;

export function holdSealed(text: string): HeldSealed {
  const parts = writtenParts(text);
  if (!parts || parts.nonce.length !== NONCE_TEXT_LENGTH || parts.data.length % 4 !== 0) return text;
  try {
    const held = new Uint8Array(NONCE_BYTES + base64ByteLength(parts.data));
    if (decodeBase64Into(parts.nonce, held, 0, NONCE_BYTES) !== NONCE_BYTES) return text;
    decodeBase64Into(parts.data, held, NONCE_BYTES, held.length - NONCE_BYTES);
    return held;
  } catch {
    return text;
  }
}

const bytesOf = (text: string) => new TextEncoder().encode(text);
const ROW_HEAD = bytesOf('{"payload":{"v":1,"kv":');
const ROW_NONCE = bytesOf(',"nonce":"');
const ROW_DATA = bytesOf('","data":"');
const ROW_UPDATED_BY = bytesOf('"},"updatedBy":"');
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const CLOSE = 0x7d;
const rowText = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

const hasAt = (bytes: Uint8Array, part: Uint8Array, at: number): boolean => {
  if (at < 0 || at + part.length > bytes.length) return false;
  for (let i = 0; i < part.length; i++) if (bytes[at + i] !== part[i]) return false;
  return true;
};

/**
 * The opened part of an items row. Rows are written as
 * {"payload":{"v":1,"kv":N,"nonce":"…","data":"…"},"updatedBy":"…"}; such a plaintext without
 * backslashes is taken apart in place, which saves decoding and parsing the whole text (most of
 * it is the payload's ciphertext). Anything else is parsed as JSON. The nonce and data are
 * taken as they stand: JSON.stringify never writes a raw control character into them, and
 * opening the payload refuses anything that is not Base64.
 */
export function parseItemRow(bytes: Uint8Array): unknown {
  if (!hasAt(bytes, ROW_HEAD, 0) || bytes.indexOf(BACKSLASH) !== -1) return parseJsonBytes(bytes);
  let at = ROW_HEAD.length;
  let kv = 0;
  for (; at < bytes.length && at - ROW_HEAD.length <= MAX_KV_DIGITS; at++) {
    const digit = bytes[at]! - 48;
    if (digit < 0 || digit > 9) break;
    kv = kv * 10 + digit;
  }
  const digits = at - ROW_HEAD.length;
  if (digits === 0 || digits > MAX_KV_DIGITS || (digits > 1 && bytes[ROW_HEAD.length] === 48)) return parseJsonBytes(bytes);
  if (!hasAt(bytes, ROW_NONCE, at)) return parseJsonBytes(bytes);
  const nonceFrom = at + ROW_NONCE.length;
  const nonceTo = bytes.indexOf(QUOTE, nonceFrom);
  if (!hasAt(bytes, ROW_DATA, nonceTo)) return parseJsonBytes(bytes);
  const dataFrom = nonceTo + ROW_DATA.length;
  const dataTo = bytes.indexOf(QUOTE, dataFrom);
  if (!hasAt(bytes, ROW_UPDATED_BY, dataTo)) return parseJsonBytes(bytes);
  const byFrom = dataTo + ROW_UPDATED_BY.length;
  const byTo = bytes.indexOf(QUOTE, byFrom);
  if (byTo < 0 || byTo + 2 !== bytes.length || bytes[byTo + 1] !== CLOSE) return parseJsonBytes(bytes);
  for (let i = byFrom; i < byTo; i++) if (bytes[i]! < 0x20) return parseJsonBytes(bytes);
  const updatedBy = rowText.decode(bytes.subarray(byFrom, byTo));
  const nonce = rowText.decode(bytes.subarray(nonceFrom, nonceTo));
  const data = rowText.decode(bytes.subarray(dataFrom, dataTo));
  return { payload: { v: 1, kv, nonce, data }, updatedBy };
}

const openItemRowParts = envelopeOpener(parseItemRow);

export function createRowCipher(key: Uint8Array): RowCipher {
  if (!(key instanceof Uint8Array) || key.length !== LOCAL_DB_KEY_BYTES) {
    throw new Error("The local DB key must be 32 bytes");
  }
  return {
    encrypt: (table, rowKey, value) =>
      JSON.stringify(encryptEnvelope(key, LOCAL_KEY_VERSION, localRowLabel(table, rowKey), value)),
    decrypt: (table, rowKey, text) => {
      try {
        const label = localRowLabel(table, rowKey);
        const openParts = table === "items" ? openItemRowParts : decryptEnvelopeParts;
        if (text instanceof Uint8Array) return openParts(key, label, 1, text.subarray(0, NONCE_BYTES), text.subarray(NONCE_BYTES));
        if (typeof text !== "string") return undefined;
        const written = writtenParts(text);
        if (written) return openParts(key, label, 1, written.nonce, written.data);
        const envelope: unknown = JSON.parse(text);
        if (typeof envelope !== "object" || envelope === null) return undefined;
        const { v, kv, nonce, data } = envelope as Record<string, unknown>;
        if (v !== 1 || typeof kv !== "number" || typeof nonce !== "string" || typeof data !== "string") {
          return undefined;
        }
        return openParts(key, label, 1, nonce, data);
      } catch {
        return undefined;
      }
    },
  };
}

export const localDbKeyName = (userId: string): string => `vl.localDbKey.${userId}`;

/** Said in place of making a new local key while rows sealed with the one that is gone are kept. */
export const LOCAL_KEY_MISSING_MESSAGE = "the key of the data kept on this device is not in the credential store; that data is kept as it is";

/**
 * The user's local database key. Only a missing or malformed stored key is replaced: a failing
 * read or write of the credential store fails, so a passing fault never orphans the user's rows.
 * Nor is a key replaced while the database holds rows of the user (`hasRows`): they were sealed
 * with the key that is gone, which may come back (a keyring that is not the default one any more).
 */
export async function getLocalDbKey(secureStore: SecureStore, userId: string, hasRows: () => Promise<boolean>): Promise<Uint8Array> {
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
  if (await hasRows()) throw new Error(LOCAL_KEY_MISSING_MESSAGE);
  const key = newWorkspaceKey();
  await secureStore.set(name, toBase64(key));
  return key;
}
