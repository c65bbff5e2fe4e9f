import { z } from "zod";
import { AuthConfigSchema } from "./authConfig";
import { description, itemName, schemaVersion } from "./fields";
import { VariableRowSchema } from "./rows";
import { ItemScriptsSchema } from "./itemScripts";

export const COLLECTION_INHERIT_MESSAGE = "Collections cannot inherit auth";

/** A collection: the root of a tree, so it has no parent to inherit authorization from. */
export const CollectionPayloadSchema = z
  .object({
    schemaVersion,
    name: itemName(),
    description,
    auth: AuthConfigSchema.prefault({ type: "none" }),
    variables: z.array(VariableRowSchema).default([]),
    scripts: ItemScriptsSchema.prefault({}),
  })
  .refine((payload) => payload.auth.type !== "inherit", {
    message: COLLECTION_INHERIT_MESSAGE,
    path: ["auth"],
  });
export type CollectionPayload = z.output<typeof CollectionPayloadSchema>;
