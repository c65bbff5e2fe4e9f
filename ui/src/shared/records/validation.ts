import type { z } from "zod";

// Turning any JSON value into a normalised record, or a list of issues. Unknown keys are dropped,
// absent fields take their defaults, and the result is a whole record or a failure.

export interface ValidationIssue {
  /** Field names and list positions leading to the offending value; empty for the value itself. */
  path: (string | number)[];
  message: string;
}

export type ValidationResult<T> = { ok: true; value: T } | { ok: false; issues: ValidationIssue[] };

export class PayloadValidationError extends Error {
  override name = "PayloadValidationError";
  constructor(readonly issues: ValidationIssue[]) {
    super(issues.map(formatIssue).join("; ") || "Invalid value");
  }
}

export function formatIssue(issue: ValidationIssue): string {
  return issue.path.length === 0 ? issue.message : `${issue.path.join(".")}: ${issue.message}`;
}

/** The non-throwing form: for values from outside (decrypted payloads, imports, stored drafts). */
export function validateRecord<S extends z.ZodType>(schema: S, value: unknown): ValidationResult<z.output<S>> {
  const parsed = schema.safeParse(value);
  if (parsed.success) return { ok: true, value: parsed.data };
  return {
    ok: false,
    issues: parsed.error.issues.map((issue) => ({
      path: issue.path.map((part) => (typeof part === "number" ? part : String(part))),
      message: issue.message,
    })),
  };
}

/** The throwing form: for values the interface made itself, where a failure is a bug. */
export function parseRecord<S extends z.ZodType>(schema: S, value: unknown): z.output<S> {
  const result = validateRecord(schema, value);
  if (!result.ok) throw new PayloadValidationError(result.issues);
  return result.value;
}
