import { z } from "zod";
import { AuthConfigSchema } from "./authConfig";
import { PayloadBodySchema } from "./payloadBody";
import { description, itemName, schemaVersion, unitText } from "./fields";
import { HTTP_METHODS } from "./enums";
import { KeyValueRowSchema } from "./rows";
import { ItemScriptsSchema } from "./itemScripts";
import { RequestSettingsSchema } from "./requestSettings";

export const HttpMethodSchema = z.enum(HTTP_METHODS);
export const RequestUrlSchema = unitText(8192);

export const RequestPayloadSchema = z.object({
  schemaVersion,
  name: itemName().default("New Request"),
  description,
  method: HttpMethodSchema.default("GET"),
  url: RequestUrlSchema.default(""),
  /** Query parameters, kept in step with the URL. */
  params: z.array(KeyValueRowSchema).default([]),
  /** Values of the URL's path segments that start with a colon. */
  pathVariables: z.array(KeyValueRowSchema).default([]),
  headers: z.array(KeyValueRowSchema).default([]),
  body: PayloadBodySchema.prefault({}),
  auth: AuthConfigSchema.prefault({ type: "inherit" }),
  scripts: ItemScriptsSchema.prefault({}),
  settings: RequestSettingsSchema.prefault({}),
});
export type RequestPayload = z.output<typeof RequestPayloadSchema>;
