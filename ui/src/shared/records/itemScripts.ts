import { z } from "zod";
import { boundedText } from "./fields";

/** The pre-request and post-response scripts of a collection, folder or request. */
export const ItemScriptsSchema = z.object({
  preRequest: boundedText(100_000),
  postResponse: boundedText(100_000),
});
export type ItemScripts = z.output<typeof ItemScriptsSchema>;
