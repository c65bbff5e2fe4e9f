import type { z } from "zod";

// A quick test of whether a JSON value is already exactly what a record's schema would give for
// it: every field present in the schema's order, no unknown keys, every leaf accepted as it is.
// Such a value parses to a deep copy of itself, so it can be taken as it is. Opening a workspace
// checks every stored payload, and the full parser (without generated code, as the page runs it)
// took as long as decrypting them. Anything this doesn't recognise answers false, and the value
// goes through the schema as before.

type Check = (value: unknown) => boolean;

interface SchemaInternals {
  _zod: {
    traits?: Set<string>;
    def: {
      type: string;
      checks?: z.ZodType[];
      coerce?: boolean;
      pattern?: unknown;
      when?: unknown;
      innerType?: z.ZodType;
      shape?: Record<string, z.ZodType>;
      element?: z.ZodType;
      options?: z.ZodType[];
      discriminator?: string;
    };
    values?: Set<unknown>;
    run(payload: { value: unknown; issues: unknown[] }, context: { async: false }): unknown;
  };
}

const NEVER: Check = () => false;
const RUN_CONTEXT = { async: false } as const;
const compiled = new WeakMap<z.ZodType, Check>();

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function internals(schema: z.ZodType): SchemaInternals["_zod"] {
  return (schema as unknown as SchemaInternals)._zod;
}

/** A leaf with checks: the schema's own step for that one value, which must leave it unchanged. */
function leafRun(schema: z.ZodType): Check {
  const run = internals(schema).run;
  return (value) => {
    const result = run({ value, issues: [] }, RUN_CONTEXT) as { value: unknown; issues: unknown[] };
    return !(result instanceof Promise) && result.issues.length === 0 && result.value === value;
  };
}

/**
 * The patterns of a string schema whose every check only tests one (an id's, a timestamp's), or
 * null. A format such as a timestamp is its own check, which the schema's list of checks leaves out.
 */
function stringPatterns(schema: z.ZodType): RegExp[] | null {
  const { def, traits } = internals(schema);
  if (def.coerce) return null;
  const checks = traits?.has("$ZodCheck") === true ? [schema, ...(def.checks ?? [])] : (def.checks ?? []);
  const patterns: RegExp[] = [];
  for (const check of checks) {
    const { def: checkDef, traits: checkTraits } = internals(check);
    const { pattern } = checkDef;
    // A check given as a bare function has no traits.
    const plain = checkTraits?.has("$ZodCheckRegex") === true || checkTraits?.has("$ZodISODateTime") === true;
    if (!plain || !(pattern instanceof RegExp) || pattern.global || pattern.sticky || checkDef.when !== undefined) return null;
    patterns.push(pattern);
  }
  return patterns;
}

function stringCheck(schema: z.ZodType): Check {
  const patterns = stringPatterns(schema);
  if (!patterns) return leafRun(schema);
  return (value) => typeof value === "string" && patterns.every((pattern) => pattern.test(value));
}

function objectCheck(shape: Record<string, z.ZodType>): Check {
  const keys = Object.keys(shape);
  const checks = keys.map((key) => exactCheck(shape[key]!));
  return (value) => {
    if (!isPlainObject(value)) return false;
    let at = 0;
    for (const key in value) {
      if (key !== keys[at] || !checks[at]!(value[key])) return false;
      at++;
    }
    return at === keys.length;
  };
}

function discriminatedCheck(discriminator: string, options: z.ZodType[]): Check {
  const byValue = new Map<unknown, Check>();
  for (const option of options) {
    const shape = internals(option).def.shape;
    const values = shape?.[discriminator] ? internals(shape[discriminator]).values : undefined;
    if (!values) return NEVER;
    const check = exactCheck(option);
    for (const value of values) byValue.set(value, check);
  }
  return (value) => isPlainObject(value) && (byValue.get(value[discriminator])?.(value) ?? false);
}

function build(schema: z.ZodType): Check {
  const { def, values, traits } = internals(schema);
  // A format (a timestamp, say) carries its check itself, not in its list.
  const checked = (def.checks?.length ?? 0) > 0 || traits?.has("$ZodCheck") === true;
  switch (def.type) {
    case "string":
      return checked ? stringCheck(schema) : (value) => typeof value === "string";
    case "number":
      return leafRun(schema);
    case "boolean":
      return checked ? leafRun(schema) : (value) => typeof value === "boolean";
    case "enum":
    case "literal":
      return checked || !values ? leafRun(schema) : (value) => values.has(value);
    case "default":
    case "prefault": {
      // A default only replaces an absent value, and absent fields are refused by the object.
      if (checked || !def.innerType) return NEVER;
      const inner = exactCheck(def.innerType);
      return (value) => value !== undefined && inner(value);
    }
    case "nullable": {
      if (checked || !def.innerType) return NEVER;
      const inner = exactCheck(def.innerType);
      return (value) => value === null || inner(value);
    }
    case "array": {
      if (checked || !def.element) return NEVER;
      const element = exactCheck(def.element);
      return (value) => Array.isArray(value) && value.every(element);
    }
    case "object":
      return checked || !def.shape ? NEVER : objectCheck(def.shape);
    case "union":
      return checked || !def.discriminator || !def.options ? NEVER : discriminatedCheck(def.discriminator, def.options);
    default:
      return NEVER;
  }
}

function exactCheck(schema: z.ZodType): Check {
  let check = compiled.get(schema);
  if (!check) {
    // Set before building, so a schema that refers to itself ends the walk (and is refused).
    compiled.set(schema, NEVER);
    check = build(schema);
    compiled.set(schema, check);
  }
  return check;
}

/**
 * Whether `value` (a parsed JSON value) is already exactly the record `schema` gives for it; when
 * true, `schema.parse(value)` would give an equal copy, keys in the same order. False answers say
 * nothing: such a value may still be valid.
 */
export function isExactRecord(schema: z.ZodType, value: unknown): boolean {
  try {
    return exactCheck(schema)(value);
  } catch {
    return false;
  }
}
