import { z } from "zod";
import { AuthConfigSchema } from "./authConfig";
import { description, itemName, schemaVersion } from "./fields";
import { ItemScriptsSchema } from "./itemScripts";

export const FolderPayloadSchema = z.object({
  schemaVersion,
  name: itemName(),
  description,
  auth: AuthConfigSchema.prefault({ type: "inherit" }),
  scripts: ItemScriptsSchema.prefault({}),
});
export type FolderPayload = z.output<typeof FolderPayloadSchema>;
