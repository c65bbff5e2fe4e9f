import { z } from "zod";
import { boundedText, itemName, schemaVersion } from "./fields";

/** The encrypted content of a workspace's name field. */
export const WorkspaceMetadataSchema = z.object({
  schemaVersion,
  name: itemName(80),
  description: boundedText(1000),
});
export type WorkspaceMetadata = z.output<typeof WorkspaceMetadataSchema>;
