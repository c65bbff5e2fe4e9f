import { z } from "zod";
import { base64OfBytes, base64Text } from "./base64Records";

/** Most characters of `data` accepted in an envelope read from the service. */
export const ENVELOPE_DATA_MAX = 2_800_000;
export const ENVELOPE_NONCE_BYTES = 24;
export const ENVELOPE_KEY_BYTES = 32;
export const ENVELOPE_TAG_BYTES = 16;

function envelopeSchemas(data: z.ZodString) {
  const v0 = z.object({ v: z.literal(0), data });
  const v1 = z.object({
    v: z.literal(1),
    kv: z.int().min(1),
    nonce: base64OfBytes(ENVELOPE_NONCE_BYTES),
    data,
  });
  return { v0, v1, any: z.discriminatedUnion("v", [v0, v1]) };
}

const fromService = envelopeSchemas(base64Text.max(ENVELOPE_DATA_MAX));
const toService = envelopeSchemas(base64Text);

/** Plain content: part of the format, never written, refused when opened. */
export const EnvelopeV0 = fromService.v0;
export type EnvelopeV0 = z.infer<typeof EnvelopeV0>;

/** Sealed content: `data` is the ciphertext followed by the 16-byte tag. */
export const EnvelopeV1 = fromService.v1;
export type EnvelopeV1 = z.infer<typeof EnvelopeV1>;

/** An envelope as read from the service, `data` capped at 2,800,000 characters. */
export const Envelope = fromService.any;
export type Envelope = z.infer<typeof Envelope>;

/** An envelope sent to the service: the same shape without the cap. */
export const UploadEnvelope = toService.any;
export type UploadEnvelope = z.infer<typeof UploadEnvelope>;
