// Reading an OpenAPI document's own references, and the example values it gives or that can be
// made up from its schemas.
import { isObject } from "./importBuilder";

/** The deepest schema nesting used when making up an example. */
export const OPENAPI_EXAMPLE_DEPTH = 5;
/** Links followed from one reference before it is left empty. */
export const MAX_REF_LINKS = 64;
/** Schemas visited while making up one example. */
export const EXAMPLE_SCHEMA_BUDGET = 20_000;
/** Schemas visited while making up all the examples of one document. */
export const DOCUMENT_EXAMPLE_BUDGET = 1_000_000;

export const FORMAT_EXAMPLES: Readonly<Record<string, string>> = {
  "date-time": "2024-01-01T00:00:00Z",
  date: "2024-01-01",
  time: "00:00:00",
  email: "user@example.com",
  uuid: "00000000-0000-0000-0000-000000000000",
  uri: "https://example.com",
  url: "https://example.com",
  hostname: "example.com",
  ipv4: "127.0.0.1",
  ipv6: "::1",
};

const MISSING = Symbol("missing");

/** A JSON Pointer segment: percent-decoded, then ~1 read as / and ~0 as ~. */
function pointerSegment(segment: string): string {
  let decoded = segment;
  try {
    decoded = decodeURIComponent(segment);
  } catch {
    // kept as written
  }
  return decoded.replace(/~1/g, "/").replace(/~0/g, "~");
}

/** Follows a document's references; one per import, it also holds what the import's examples may cost. */
export class OpenApiResolver {
  private readonly targets = new Map<string, unknown>();
  private exampleWork = DOCUMENT_EXAMPLE_BUDGET;

  constructor(
    readonly document: unknown,
    readonly warn: (text: string) => void,
  ) {}

  private target(ref: string): unknown {
    let found = this.targets.get(ref);
    if (found !== undefined || this.targets.has(ref)) return found;
    found = this.document;
    for (const segment of ref.slice(2).split("/").map(pointerSegment)) {
      if (Array.isArray(found) && /^(0|[1-9]\d*)$/.test(segment) && Number(segment) < found.length) found = found[Number(segment)];
      else if (isObject(found) && Object.hasOwn(found, segment)) found = found[segment];
      else {
        found = MISSING;
        break;
      }
    }
    this.targets.set(ref, found);
    return found;
  }

  /** The node with its local references followed; what cannot be followed is an empty object. */
  deref(node: unknown): unknown {
    const followed = new Set<string>();
    let current = node;
    while (isObject(current) && typeof current.$ref === "string") {
      const ref = current.$ref;
      if (!ref.startsWith("#/")) {
        this.warn("External $refs (other files or URLs) were left empty.");
        return {};
      }
      if (followed.has(ref)) return {};
      if (followed.size >= MAX_REF_LINKS) {
        this.warn(`References leading through more than ${MAX_REF_LINKS} $refs were left empty.`);
        return {};
      }
      followed.add(ref);
      const found = this.target(ref);
      if (found === MISSING) {
        this.warn(`Unresolved $ref ${ref} was left empty.`);
        return {};
      }
      current = found;
    }
    return current;
  }

  /** The followed node when it is an object, else an empty object. */
  obj(node: unknown): Record<string, unknown> {
    const followed = this.deref(node);
    return isObject(followed) ? followed : {};
  }

  /** Counts one schema visited for an example; false once the document's examples have cost their bound. */
  spendExampleWork(): boolean {
    return --this.exampleWork >= 0;
  }
}

/** The example a node gives: `example`, else the first value of `examples`; undefined for none. */
export function exampleOf(resolver: OpenApiResolver, node: Record<string, unknown>): unknown {
  if (Object.hasOwn(node, "example")) return node.example;
  const examples = node.examples;
  if (isObject(examples)) {
    for (const entry of Object.values(examples)) {
      const example = resolver.deref(entry);
      if (isObject(example) && Object.hasOwn(example, "value")) return example.value;
    }
  } else if (Array.isArray(examples) && examples.length > 0) {
    return examples[0];
  }
  return undefined;
}

function schemaType(schema: Record<string, unknown>): string | undefined {
  if (typeof schema.type === "string") return schema.type;
  if (Array.isArray(schema.type)) return schema.type.find((t): t is string => typeof t === "string" && t !== "null");
  if (schema.properties !== undefined) return "object";
  if (schema.items !== undefined) return "array";
  return undefined;
}

const nonEmptyList = (value: unknown): value is unknown[] => Array.isArray(value) && value.length > 0;

/** How a schema's example is made from the examples of its members. */
type Combine = "merge" | "first" | "object" | "array";

/** A schema whose example waits on its members' examples. */
interface Frame {
  schema: Record<string, unknown>;
  /** The property the example is for, when its parent is an object. */
  key: string;
  combine: Combine;
  members: readonly (readonly [string, unknown])[];
  depth: number;
  next: number;
  entries: Map<string, unknown>;
  value: unknown;
}

const PENDING = Symbol("pending");

/**
 * Makes up examples. The schemas being worked on are kept in a list of frames rather than on
 * the call stack, so combinations nested any number of times cost memory, not stack; what bounds
 * the work is the number of schemas one example, and one import, may visit.
 */
class ExampleMaker {
  private readonly path = new Set<Record<string, unknown>>();
  private readonly frames: Frame[] = [];
  private budget = EXAMPLE_SCHEMA_BUDGET;

  constructor(private readonly resolver: OpenApiResolver) {}

  make(node: unknown, depth: number): unknown {
    let result = this.enter(node, "", depth);
    const frames = this.frames;
    while (frames.length > 0) {
      const frame = frames[frames.length - 1]!;
      if (frame.next < frame.members.length) {
        const [key, member] = frame.members[frame.next++]!;
        const value = this.enter(member, key, frame.depth);
        if (value !== PENDING) take(frame, key, value);
        continue;
      }
      frames.pop();
      this.path.delete(frame.schema);
      const value = frame.combine === "array" ? [frame.value] : frame.combine === "first" ? frame.value : Object.fromEntries(frame.entries);
      const parent = frames[frames.length - 1];
      if (parent) take(parent, frame.key, value);
      else result = value;
    }
    return result;
  }

  /** The example of a schema that needs no members', or PENDING with a frame for its members. */
  private enter(node: unknown, key: string, depth: number): unknown {
    const schema = this.resolver.obj(node);
    if (this.path.has(schema) || depth > OPENAPI_EXAMPLE_DEPTH) return null;
    if (--this.budget < 0 || !this.resolver.spendExampleWork()) {
      this.resolver.warn("Examples of very large schemas were cut short.");
      return null;
    }
    const given = exampleOf(this.resolver, schema);
    if (given !== undefined) return given;
    if (Object.hasOwn(schema, "default")) return schema.default;
    if (Object.hasOwn(schema, "const")) return schema.const;
    if (nonEmptyList(schema.enum)) return schema.enum[0];
    const wait = (combine: Combine, members: readonly (readonly [string, unknown])[], memberDepth: number) => {
      this.path.add(schema);
      this.frames.push({ schema, key, combine, members, depth: memberDepth, next: 0, entries: new Map(), value: null });
      return PENDING;
    };
    if (nonEmptyList(schema.allOf)) return wait("merge", schema.allOf.map((member) => ["", member] as const), depth);
    if (nonEmptyList(schema.oneOf)) return wait("first", [["", schema.oneOf[0]]], depth);
    if (nonEmptyList(schema.anyOf)) return wait("first", [["", schema.anyOf[0]]], depth);
    switch (schemaType(schema)) {
      case "object":
        if (depth >= OPENAPI_EXAMPLE_DEPTH) return {};
        return wait("object", isObject(schema.properties) ? Object.entries(schema.properties) : [], depth + 1);
      case "array":
        return depth >= OPENAPI_EXAMPLE_DEPTH ? [] : wait("array", [["", schema.items]], depth + 1);
      case "integer":
      case "number":
        return 0;
      case "boolean":
        return false;
      case "string":
        return typeof schema.format === "string" && Object.hasOwn(FORMAT_EXAMPLES, schema.format) ? FORMAT_EXAMPLES[schema.format] : "string";
      case undefined:
      default:
        return null;
    }
  }
}

/** A member's example into the frame waiting on it. */
function take(frame: Frame, key: string, value: unknown): void {
  if (frame.combine === "object") frame.entries.set(key, value);
  else if (frame.combine !== "merge") frame.value = value;
  else if (isObject(value)) for (const [name, entry] of Object.entries(value)) frame.entries.set(name, entry);
}

/** An example value for a schema: the one the document gives, else one made up from its shape. */
export function exampleFromSchema(resolver: OpenApiResolver, schema: unknown, depth = 0): unknown {
  return new ExampleMaker(resolver).make(schema, depth);
}
