import { z } from "zod";

/** The encrypted content of a workspace's name field. */
export const WorkspaceMetadata = z.object({
  schemaVersion: z.literal(1).default(1),
  name: z.string().trim().min(1).max(80),
  description: z.string().max(1000).default(""),
});
export type WorkspaceMetadata = z.output<typeof WorkspaceMetadata>;
