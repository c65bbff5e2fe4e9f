import { z } from "zod";
import { boundedText, filePath, unitText } from "./fields";
import { FORM_DATA_ROW_KINDS } from "./enums";

/** The most units a row's key and value may hold. */
export const ROW_KEY_MAX = 1024;
export const ROW_VALUE_MAX = 100_000;

const keyValueFields = {
  id: unitText(64, 1),
  key: boundedText(ROW_KEY_MAX),
  value: boundedText(ROW_VALUE_MAX),
  description: boundedText(1024),
  enabled: z.boolean().default(true),
};

/** Query parameters, path variables, headers, URL-encoded fields, example request headers. */
export const KeyValueRowSchema = z.object(keyValueFields);
export type KeyValueRow = z.output<typeof KeyValueRowSchema>;

/** Variables of collections, environments and globals; a secret value is masked in editors only. */
export const VariableRowSchema = z.object({ ...keyValueFields, secret: z.boolean().default(false) });
export type VariableRow = z.output<typeof VariableRowSchema>;

/** Multipart form rows: a text row sends `value`, a file row the file at `filePath`. */
export const FormDataRowSchema = z.object({
  ...keyValueFields,
  kind: z.enum(FORM_DATA_ROW_KINDS).default("text"),
  filePath: filePath.default(null),
  contentType: boundedText(255),
});
export type FormDataRow = z.output<typeof FormDataRowSchema>;
