import { z } from "zod";
import { boundedText, filePath } from "./fields";
import { BODY_MODES, RAW_LANGUAGES } from "./enums";
import { FormDataRowSchema, KeyValueRowSchema } from "./rows";

/**
 * A request body. The contents of every mode stay side by side and `mode` says which one is
 * sent, so switching modes loses nothing.
 */
export const PayloadBodySchema = z.object({
  mode: z.enum(BODY_MODES).default("none"),
  raw: boundedText(2_000_000),
  rawLanguage: z.enum(RAW_LANGUAGES).default("json"),
  urlencoded: z.array(KeyValueRowSchema).default([]),
  formdata: z.array(FormDataRowSchema).default([]),
  binary: z.object({ filePath: filePath.default(null) }).prefault({}),
});
export type PayloadBody = z.output<typeof PayloadBodySchema>;
