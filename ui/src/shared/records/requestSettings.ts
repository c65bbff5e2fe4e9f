import { z } from "zod";

/** Per-request transport settings. */
export const RequestSettingsSchema = z.object({
  /** null: the application's default timeout from the settings record. */
  timeoutMs: z.number().int().min(1).max(600_000).nullable().default(null),
  followRedirects: z.boolean().default(true),
  maxRedirects: z.number().int().min(0).max(50).default(10),
  /** Verify the server's certificate. */
  verifySsl: z.boolean().default(true),
  /** Percent-encode the URL when the request is built. */
  encodeUrl: z.boolean().default(true),
});
export type RequestSettings = z.output<typeof RequestSettingsSchema>;
