import type { z } from "zod";
import type * as R from "./records";

export type Records = typeof R;
/** The name of a record the service answers with. */
export type RecordName = { [K in keyof Records]: Records[K] extends z.ZodType ? K : never }[keyof Records];

let records: Promise<Records> | null = null;

/**
 * The records, read when first needed: building them is most of what checking an answer costs,
 * and the first screen is drawn before any answer or stored copy is checked. A start that calls
 * the service at once reads them earlier (`earlyStart`).
 */
export function loadRecords(): Promise<Records> {
  records ??= import("./records").catch((error: unknown) => {
    records = null;
    throw error;
  });
  return records;
}
