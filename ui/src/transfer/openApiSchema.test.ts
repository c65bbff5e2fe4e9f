import { describe, expect, it } from "vitest";
import { DOCUMENT_EXAMPLE_BUDGET, EXAMPLE_SCHEMA_BUDGET, exampleFromSchema, exampleOf, OpenApiResolver } from "./openApiSchema";

function resolverOf(document: unknown) {
  const warnings: string[] = [];
  const resolver = new OpenApiResolver(document, (text) => {
    if (!warnings.includes(text)) warnings.push(text);
  });
  return { resolver, warnings };
}
const schemas = (entries: Record<string, unknown>) => ({ components: { schemas: entries } });
const ref = (name: string) => ({ $ref: `#/components/schemas/${name}` });

describe("following references", () => {
  const document = {
    components: { schemas: { "a/b": { type: "string" }, "t~x": { type: "integer" }, "sp ace": { type: "boolean" }, Loop: ref("Loop") } },
    list: [{ type: "number" }],
    alias: { $ref: "#/list/0" },
  };

  it.each<[string, unknown, unknown, string[]]>([
    ["a node without a reference", { type: "x" }, { type: "x" }, []],
    ["a text", "plain", "plain", []],
    ["an escaped slash", { $ref: "#/components/schemas/a~1b" }, { type: "string" }, []],
    ["an escaped tilde", { $ref: "#/components/schemas/t~0x" }, { type: "integer" }, []],
    ["a percent-encoded blank", { $ref: "#/components/schemas/sp%20ace" }, { type: "boolean" }, []],
    ["a list position, through a second reference", { $ref: "#/alias" }, { type: "number" }, []],
    ["a cycle, without warning", ref("Loop"), {}, []],
    ["another file", { $ref: "other.yaml#/Pet" }, {}, ["External $refs (other files or URLs) were left empty."]],
    ["a URL", { $ref: "https://example.com/schema.json" }, {}, ["External $refs (other files or URLs) were left empty."]],
    ["a missing step", { $ref: "#/components/schemas/Nope" }, {}, ["Unresolved $ref #/components/schemas/Nope was left empty."]],
    ["a position past the list", { $ref: "#/list/1" }, {}, ["Unresolved $ref #/list/1 was left empty."]],
    ["an inherited name", { $ref: "#/components/constructor" }, {}, ["Unresolved $ref #/components/constructor was left empty."]],
  ])("%s", (_name, node, followed, warnings) => {
    const r = resolverOf(document);
    expect(r.resolver.deref(node)).toEqual(followed);
    expect(r.warnings).toEqual(warnings);
  });

  it("ends a long chain of references in a warning", () => {
    const entries: Record<string, unknown> = { End: { type: "string" } };
    for (let i = 0; i < 10_000; i++) entries[`S${i}`] = ref(i === 9_999 ? "End" : `S${i + 1}`);
    const r = resolverOf(schemas(entries));
    expect(r.resolver.deref(ref("S9940"))).toEqual({ type: "string" });
    expect(r.resolver.deref(ref("S0"))).toEqual({});
    expect(r.warnings).toEqual(["References leading through more than 64 $refs were left empty."]);
  });

  it("gives an empty object for what is no object", () => {
    const { resolver } = resolverOf({ n: 5 });
    expect([resolver.obj({ $ref: "#/n" }), resolver.obj([1]), resolver.obj(undefined)]).toEqual([{}, {}, {}]);
  });
});

describe("examples a node gives", () => {
  const { resolver } = resolverOf({ components: { examples: { Named: { value: { id: 1 } } } } });
  it.each<[string, Record<string, unknown>, unknown]>([
    ["example, even null", { example: null, examples: { a: { value: 1 } } }, null],
    ["the first examples entry with a value, followed", { examples: { none: { summary: "x" }, named: { $ref: "#/components/examples/Named" } } }, { id: 1 }],
    ["the first element of an examples list", { examples: ["first", "second"] }, "first"],
    ["none for an empty list", { examples: [] }, undefined],
    ["none", {}, undefined],
  ])("%s", (_name, node, example) => {
    expect(exampleOf(resolver, node)).toEqual(example);
  });
});

describe("examples made from schemas", () => {
  it.each<[string, unknown, unknown]>([
    ["a given example first", { type: "integer", example: 7, default: 1 }, 7],
    ["then the default", { type: "integer", default: 1, enum: [2] }, 1],
    ["then const", { const: "fixed", enum: ["other"] }, "fixed"],
    ["then the first enum value", { type: "string", enum: ["a", "b"] }, "a"],
    ["an integer", { type: "integer" }, 0],
    ["a number", { type: "number" }, 0],
    ["a boolean", { type: "boolean" }, false],
    ["a string", { type: "string" }, "string"],
    ["an unknown format", { type: "string", format: "color" }, "string"],
    ["an inherited name as format", { type: "string", format: "constructor" }, "string"],
    ["a date-time", { type: "string", format: "date-time" }, "2024-01-01T00:00:00Z"],
    ["a uuid", { type: "string", format: "uuid" }, "00000000-0000-0000-0000-000000000000"],
    ["an ipv6 address", { type: "string", format: "ipv6" }, "::1"],
    ["a type list with null first", { type: ["null", "integer"] }, 0],
    ["no type", { description: "anything" }, null],
    ["properties without a type", { properties: { a: { type: "boolean" } } }, { a: false }],
    ["items without a type", { items: { type: "string", format: "date" } }, ["2024-01-01"]],
    ["allOf merged, later keys winning", {
      allOf: [{ properties: { a: { type: "string" }, b: { type: "integer" } } }, { type: "string" }, { properties: { b: { type: "boolean" } } }],
    }, { a: "string", b: false }],
    ["oneOf: the first", { oneOf: [{ type: "integer" }, { type: "string" }] }, 0],
    ["anyOf: the first", { anyOf: [{ type: "boolean" }, { type: "string" }] }, false],
    ["a property named __proto__", JSON.parse('{"properties":{"__proto__":{"type":"integer"}}}'), JSON.parse('{"__proto__":0}')],
  ])("%s", (_name, schema, example) => {
    const value = exampleFromSchema(resolverOf({}).resolver, schema);
    expect(value).toEqual(example);
    expect(JSON.stringify(value)).toBe(JSON.stringify(example));
  });

  it("writes a schema that contains itself as null where it repeats", () => {
    const doc = schemas({ Node: { type: "object", properties: { name: { type: "string" }, children: { type: "array", items: ref("Node") } } } });
    expect(exampleFromSchema(resolverOf(doc).resolver, ref("Node"))).toEqual({ name: "string", children: [null] });
  });

  it("writes objects at depth 5 as {} without visiting their properties", () => {
    let schema: Record<string, unknown> = { type: "object", properties: { leaf: { type: "string" } } };
    for (let i = 0; i < 7; i++) schema = { type: "object", properties: { inner: schema } };
    expect(exampleFromSchema(resolverOf({}).resolver, schema)).toEqual({ inner: { inner: { inner: { inner: { inner: {} } } } } });
    expect(exampleFromSchema(resolverOf({}).resolver, { type: "array", items: { type: "array", items: {} } }, 4)).toEqual([[]]);
    expect(exampleFromSchema(resolverOf({}).resolver, { type: "string" }, 6)).toBeNull();
  });

  it.each([63, 64, 1_000])("follows an allOf chain %i schemas deep to its end", (length) => {
    const entries: Record<string, unknown> = { End: { type: "object", properties: { sku: { type: "string" } } } };
    for (let i = 0; i < length; i++) entries[`S${i}`] = { allOf: [ref(i === length - 1 ? "End" : `S${i + 1}`)] };
    const r = resolverOf(schemas(entries));
    expect(exampleFromSchema(r.resolver, ref("S0"))).toEqual({ sku: "string" });
    expect(r.warnings).toEqual([]);
  });

  it("ends a combination nested past the example budget in a warning, not a stack overflow", () => {
    let inline: Record<string, unknown> = { type: "integer" };
    for (let i = 0; i < 100_000; i++) inline = { oneOf: [inline] };
    const r = resolverOf({});
    expect(exampleFromSchema(r.resolver, inline)).toBeNull();
    expect(r.warnings).toEqual(["Examples of very large schemas were cut short."]);
    expect(exampleFromSchema(r.resolver, { oneOf: [{ anyOf: [{ oneOf: [{ type: "boolean" }] }] }] })).toBe(false);
  });

  it("cuts short an example whose shared schemas would multiply without end", () => {
    // Each level combines ten uses of the next: 10^30 schema visits without a bound.
    const entries: Record<string, unknown> = { L30: { type: "object", properties: { leaf: { type: "string" } } } };
    for (let level = 29; level >= 0; level--) entries[`L${level}`] = { allOf: Array.from({ length: 10 }, () => ref(`L${level + 1}`)) };
    const r = resolverOf(schemas(entries));
    expect(exampleFromSchema(r.resolver, ref("L0"))).toEqual(expect.any(Object));
    expect(r.warnings).toEqual(["Examples of very large schemas were cut short."]);
  });

  it("bounds the work of all the examples of one document together", () => {
    // Every example here costs the most one example may; the document's bound ends them all.
    const entries: Record<string, unknown> = { L30: { type: "string" } };
    for (let level = 29; level >= 0; level--) entries[`L${level}`] = { allOf: Array.from({ length: 10 }, () => ref(`L${level + 1}`)) };
    const { resolver } = resolverOf(schemas(entries));
    for (let i = 0; i < DOCUMENT_EXAMPLE_BUDGET / EXAMPLE_SCHEMA_BUDGET; i++) exampleFromSchema(resolver, ref("L0"));
    expect(exampleFromSchema(resolver, { type: "integer" })).toBeNull();
    expect(exampleFromSchema(resolverOf({}).resolver, { type: "integer" })).toBe(0);
  });
});
