import type { z } from "zod";
import type { Envelope, EnvelopeV0, EnvelopeV1, UploadEnvelope } from "../shared/records/envelope";
import { isExactRecord } from "../shared/records/exactRecord";
import { openInPlace, sealTextBase64 } from "./aead";
import { fromBase64, parseJsonBytes } from "./bytes";
import { EnvelopeDecodeError, MissingWorkspaceKeyError } from "./errors";
import { itemLabel, workspaceMetadataLabel, type ItemLabelType } from "./labels";
import { sodiumIfLoaded } from "./sodium";

export const CANNOT_DECRYPT = "This item can’t be decrypted";

/** What the envelope routines need of the workspace key ring. */
export interface WorkspaceKeys {
  get(workspaceId: string, keyVersion: number): Uint8Array | null | undefined;
  current(workspaceId: string): { keyVersion: number; key: Uint8Array } | null | undefined;
}

export interface ItemContext {
  workspaceId: string;
  itemId: string;
  /** An item type, or `workspace` for the workspace's own name and description. */
  type: ItemLabelType | "workspace";
  keyRing: WorkspaceKeys;
  allowPlaintext?: boolean;
}

type AnyEnvelope = Envelope | UploadEnvelope;

export function encryptEnvelope(
  key: Uint8Array,
  keyVersion: number,
  label: string,
  value: unknown,
  nonce?: Uint8Array,
): EnvelopeV1 {
  sodiumIfLoaded();
  // An envelope with any other version could never be read back: the schema refuses it.
  if (!Number.isInteger(keyVersion) || keyVersion < 1) throw new RangeError(`Invalid key version ${keyVersion}`);
  const text = JSON.stringify(value) as string | undefined;
  if (text === undefined) throw new TypeError("Only JSON values can be encrypted");
  const sealed = sealTextBase64(key, label, text, nonce);
  return { v: 1, kv: keyVersion, nonce: sealed.nonce, data: sealed.data };
}

/** A plaintext that is not JSON, told apart from what opening itself throws. */
class NotJson {
  constructor(readonly cause: unknown) {}
}

/**
 * Opens envelopes given by their fields and parses their plaintext with `parse` (which may
 * throw; the plaintext view is only valid during the call). Made once per parser: nothing is
 * allocated per envelope beyond what parsing makes.
 */
export function envelopeOpener(parse: (plaintext: Uint8Array) => unknown) {
  const read = (plaintext: Uint8Array): unknown => {
    try {
      return parse(plaintext);
    } catch (cause) {
      return new NotJson(cause);
    }
  };
  return (key: Uint8Array, label: string, v: unknown, nonce: unknown, data: unknown): unknown => {
    sodiumIfLoaded();
    if (v !== 1) throw new EnvelopeDecodeError(`Expected a v1 envelope, got v${String(v)}`);
    let value: unknown;
    try {
      value = openInPlace(key, label, nonce, data, read);
    } catch (cause) {
      throw new EnvelopeDecodeError(CANNOT_DECRYPT, { cause });
    }
    if (value instanceof NotJson) throw new EnvelopeDecodeError("Decrypted data is not valid JSON", { cause: value.cause });
    return value;
  };
}

/** `decryptEnvelope` of an envelope given by its fields, for callers that have them apart. */
export const decryptEnvelopeParts = envelopeOpener(parseJsonBytes);

export function decryptEnvelope(key: Uint8Array, label: string, envelope: AnyEnvelope): unknown {
  return decryptEnvelopeParts(key, label, envelope.v, (envelope as EnvelopeV1).nonce, (envelope as EnvelopeV1).data);
}

export function openPlainEnvelope(envelope: AnyEnvelope): unknown {
  sodiumIfLoaded();
  const v: unknown = envelope.v;
  if (v !== 0) throw new EnvelopeDecodeError(`Unsupported envelope version ${String(v)}`);
  try {
    return parseJsonBytes(fromBase64((envelope as EnvelopeV0).data));
  } catch (cause) {
    throw new EnvelopeDecodeError("Envelope data is not valid base64 JSON", { cause });
  }
}

function contextLabel(context: ItemContext): string {
  return context.type === "workspace"
    ? workspaceMetadataLabel(context.workspaceId)
    : itemLabel(context.workspaceId, context.itemId, context.type);
}

/** Seals a payload under the workspace's current (highest) key version. */
export function encodeItemPayload(context: ItemContext, payload: unknown): EnvelopeV1 {
  sodiumIfLoaded();
  const current = context.keyRing.current(context.workspaceId);
  if (!current) throw new MissingWorkspaceKeyError(`No key for workspace ${context.workspaceId}`);
  return encryptEnvelope(current.key, current.keyVersion, contextLabel(context), payload);
}

/** Opens a payload with the key of exactly the envelope's `kv`, then parses it with the schema. */
export function decodeItemPayload<S extends z.ZodType>(
  context: ItemContext,
  envelope: AnyEnvelope,
  schema: S,
): z.output<S> {
  sodiumIfLoaded();
  let value: unknown;
  if (envelope.v === 0) {
    if (context.allowPlaintext !== true) throw new EnvelopeDecodeError("Plaintext envelopes are not accepted");
    value = openPlainEnvelope(envelope);
  } else {
    // Never another version's key: an envelope opens only with the key that sealed it.
    const kv: unknown = envelope.kv;
    const key = typeof kv === "number" ? context.keyRing.get(context.workspaceId, kv) : null;
    if (!key && envelope.v === 1) {
      throw new MissingWorkspaceKeyError(`No key v${String(kv)} for workspace ${context.workspaceId}`);
    }
    // An unknown version is refused by decryptEnvelope with its own message.
    value = decryptEnvelope(key ?? new Uint8Array(0), contextLabel(context), envelope);
  }
  // A payload stored as the schema wrote it is taken as it is (it was just parsed, so it is ours).
  if (isExactRecord(schema, value)) return value as z.output<S>;
  const parsed = schema.safeParse(value);
  if (!parsed.success) throw new EnvelopeDecodeError("Payload does not match its schema", { cause: parsed.error });
  return parsed.data;
}
