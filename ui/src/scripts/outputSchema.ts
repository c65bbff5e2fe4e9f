// What the sandbox hands out is checked here, on the host side, before anyone reads it: the
// prelude's record, the requests a script asks to send, and the answers given back.
import { z } from "zod";
import type { ScriptLimits, ScriptOutput } from "./types";

const RowSchema = z.object({ key: z.string(), value: z.string(), disabled: z.boolean().optional() });
const PairSchema = z.object({ key: z.string(), value: z.string() });

const VariableOpSchema = z.discriminatedUnion("op", [
  z.object({ op: z.literal("set"), key: z.string(), value: z.string() }),
  z.object({ op: z.literal("unset"), key: z.string() }),
]);

export const ScriptRequestSchema = z.object({
  id: z.string(),
  name: z.string(),
  method: z.string(),
  url: z.string(),
  headers: z.array(RowSchema),
  body: z.object({
    mode: z.string(),
    raw: z.string(),
    urlencoded: z.array(RowSchema),
    formdata: z.array(RowSchema),
  }),
});

export const ScriptResponseSchema = z.object({
  code: z.number(),
  status: z.string(),
  headers: z.array(PairSchema),
  body: z.string(),
  responseTime: z.number(),
  responseSize: z.number(),
});

const TestResultSchema = z.object({ name: z.string(), passed: z.boolean(), error: z.string().optional() });

const ConsoleEntrySchema = z.object({
  level: z.enum(["log", "info", "warn", "error"]),
  args: z.array(z.string()),
  ts: z.number(),
});

const CollectedSchema = z.object({
  mutations: z.object({
    environment: z.array(VariableOpSchema),
    collection: z.array(VariableOpSchema),
    globals: z.array(VariableOpSchema),
    local: z.array(VariableOpSchema),
    request: ScriptRequestSchema.optional(),
  }),
  tests: z.array(TestResultSchema),
  console: z.array(ConsoleEntrySchema),
  asyncError: z.object({ message: z.string(), stack: z.string().optional() }).optional(),
});

export type Collected = Omit<ScriptOutput, "error"> & { asyncError?: { message: string; stack?: string } };

/** The prelude's record, or null when it is not one; the console is held to its cap here too. */
export function parseCollected(json: string, limits: ScriptLimits): Collected | null {
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch {
    return null;
  }
  const parsed = CollectedSchema.safeParse(value);
  if (!parsed.success) return null;
  const collected = parsed.data as Collected;
  // One truncation warning may follow the kept entries.
  collected.console = collected.console.slice(0, limits.maxConsoleEntries + 1);
  return collected;
}

type Part = "mutations" | "tests" | "asyncError" | "console";

/** One part of the prelude's record, read when the whole could not be; null when it is not one. */
export function parseCollectedPart<K extends Part>(part: K, json: string, limits: ScriptLimits): Collected[K] | null {
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch {
    return null;
  }
  const parsed = CollectedSchema.shape[part].safeParse(value);
  if (!parsed.success) return null;
  const read = parsed.data as Collected[K];
  return (part === "console" ? (read as Collected["console"]).slice(0, limits.maxConsoleEntries + 1) : read) as Collected[K];
}

export const SandboxSendRequestSchema = z.object({
  url: z.string(),
  method: z.string(),
  headers: z.array(PairSchema),
  body: z
    .discriminatedUnion("mode", [
      z.object({ mode: z.literal("raw"), raw: z.string() }),
      z.object({ mode: z.literal("urlencoded"), urlencoded: z.array(PairSchema) }),
    ])
    .optional(),
});
