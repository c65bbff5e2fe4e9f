import { z } from "zod";
import { PayloadBodySchema } from "./payloadBody";
import { boundedText, itemName, schemaVersion } from "./fields";
import { EXAMPLE_BODY_ENCODINGS } from "./enums";
import { HttpMethodSchema, RequestUrlSchema } from "./requestPayload";
import { KeyValueRowSchema } from "./rows";

export const ExampleResponseSchema = z.object({
  status: z.number().int().min(100).max(599),
  statusText: boundedText(200),
  /** Plain header pairs: no id, no enabled flag. */
  headers: z.array(z.object({ key: z.string(), value: z.string() })).default([]),
  body: boundedText(2_000_000),
  bodyEncoding: z.enum(EXAMPLE_BODY_ENCODINGS).default("utf8"),
  responseTimeMs: z.number().int().min(0).nullable().default(null),
});
export type ExampleResponse = z.output<typeof ExampleResponseSchema>;

/** A saved example response, the child of a request. */
export const ExamplePayloadSchema = z.object({
  schemaVersion,
  name: itemName(),
  request: z.object({
    method: HttpMethodSchema.default("GET"),
    url: RequestUrlSchema.default(""),
    headers: z.array(KeyValueRowSchema).default([]),
    body: PayloadBodySchema.prefault({}),
  }),
  response: ExampleResponseSchema,
});
export type ExamplePayload = z.output<typeof ExamplePayloadSchema>;
