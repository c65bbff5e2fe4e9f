import { z } from "zod";
import { base64ByteLength, INVALID_BASE64, isBase64, mustBeBytes } from "./base64";

/** Canonical padded Base64 text of any length. */
export const base64Text = z.string().refine(isBase64, INVALID_BASE64);

/** Canonical padded Base64 text whose decoded value is exactly `n` bytes; one issue at most. */
export function base64OfBytes(n: number) {
  return z.string().check((ctx) => {
    const message = !isBase64(ctx.value) ? INVALID_BASE64 : base64ByteLength(ctx.value) !== n ? mustBeBytes(n) : null;
    if (message !== null) ctx.issues.push({ code: "custom", message, input: ctx.value });
  });
}
