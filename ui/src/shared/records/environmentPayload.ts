import { z } from "zod";
import { itemName, schemaVersion } from "./fields";
import { VariableRowSchema } from "./rows";

/** An environment; a workspace's device-local globals are this record named "Globals". */
export const EnvironmentPayloadSchema = z.object({
  schemaVersion,
  name: itemName(),
  variables: z.array(VariableRowSchema).default([]),
});
export type EnvironmentPayload = z.output<typeof EnvironmentPayloadSchema>;
