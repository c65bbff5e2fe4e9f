import { describe, expect, it } from "vitest";
import { DYNAMIC_VARIABLES, isDynamicVariable } from "./dynamicVariables";
import type { RandomSource } from "./randomSource";
import type { ResolvedVariable, VariableResolver } from "./resolver";
import { findVariableRefs, lookupVariable, substituteVariables, unresolvedVariables } from "./substitution";

function resolverOf(values: Record<string, string>): VariableResolver {
  const entries: ResolvedVariable[] = Object.entries(values).map(([name, value]) => ({
    name, value, scope: "environment", secret: false,
  }));
  return { get: (name) => entries.find((e) => e.name === name), list: () => entries };
}

let uuidCount = 0;
const fixed: RandomSource = {
  now: () => Date.UTC(2026, 0, 2, 3, 4, 5, 678),
  random: () => 0.5,
  randomUuid: () => `00000000-0000-4000-8000-${String(++uuidCount).padStart(12, "0")}`,
};

describe("finding references", () => {
  it.each<[string, string[]]>([
    ["{{ host }}/x", ["host"]],
    ["{{}} and {{   }}", []],
    ["{{a\nb}}", []],
    ["{{a}}{{b}}", ["a", "b"]],
    ["{{{a}}}", ["a"]],
    ["{{a{{b}}", ["b"]],
    ["{{a{b}}", []],
  ])("%j gives %j", (text, names) => {
    expect(findVariableRefs(text).map((r) => r.name)).toEqual(names);
  });

  it("reports offsets of the whole reference", () => {
    expect(findVariableRefs("x{{ a }}y")).toEqual([{ name: "a", start: 1, end: 8 }]);
  });
});

describe("substitution", () => {
  const resolver = resolverOf({
    host: "example.org",
    a: "{{b}}",
    b: "x",
    self: "<{{self}}>",
    p: "{{q}}",
    q: "{{p}}",
    $timestamp: "mine",
    ...Object.fromEntries(Array.from({ length: 11 }, (_, i) => [`v${i + 1}`, `{{v${i + 2}}}`])),
  });

  it.each<[string, string]>([
    ["no braces at all", "no braces at all"],
    ["http://{{ host }}/", "http://example.org/"],
    ["{{}}{{  }}", "{{}}{{  }}"],
    ["{{a}}", "x"],
    ["{{self}}", "<{{self}}>"],
    ["{{p}}", "{{p}}"],
    ["{{unknown}}/x", "{{unknown}}/x"],
    ["{{$timestamp}}", "mine"],
    ["{{v1}}", "{{v11}}"],
  ])("%j becomes %j", (text, expected) => {
    expect(substituteVariables(text, resolver, fixed)).toBe(expected);
  });

  it("gives every dynamic reference its own value and does not expand it further", () => {
    const two = substituteVariables("{{$guid}} {{$guid}}", resolverOf({}), fixed).split(" ");
    expect(two[0]).not.toBe(two[1]);
    const braces: RandomSource = { ...fixed, randomUuid: () => "{{a}}" };
    expect(substituteVariables("{{$guid}}", resolverOf({ a: "x" }), braces)).toBe("{{a}}");
  });

  it("lists unresolved names once, in order, never dynamic ones or those inside values", () => {
    const r = resolverOf({ a: "{{hidden}}" });
    expect(unresolvedVariables("{{z}}{{a}}{{$guid}}{{y}}{{z}}", r)).toEqual(["z", "y"]);
  });

  it("looks up a dynamic variable with value null unless a user variable has its name", () => {
    expect(lookupVariable("$guid", resolverOf({}))).toEqual({ name: "$guid", value: null, scope: "dynamic", secret: false });
    expect(lookupVariable("$timestamp", resolver)?.value).toBe("mine");
    expect(lookupVariable("nothing", resolver)).toBeUndefined();
  });
});

describe("dynamic variables", () => {
  const values = (random: number) =>
    Object.fromEntries(
      Object.keys(DYNAMIC_VARIABLES).map((name) => [
        name,
        substituteVariables(`{{${name}}}`, resolverOf({}), { ...fixed, random: () => random }),
      ]),
    );

  it("make values from the clock and the random source", () => {
    expect(values(0)).toMatchObject({
      $timestamp: String(Math.floor(Date.UTC(2026, 0, 2, 3, 4, 5, 678) / 1000)),
      $isoTimestamp: "2026-01-02T03:04:05.678Z",
      $randomInt: "0",
      $randomEmail: "asha.rao1@example.com",
      $randomFirstName: "Asha",
      $randomLastName: "Rao",
      $randomBoolean: "true",
      $randomAlphaNumeric: "a",
    });
    expect(values(0.999999)).toMatchObject({
      $randomInt: "1000",
      $randomEmail: "jon.kim999@example.com",
      $randomBoolean: "false",
      $randomAlphaNumeric: "9",
    });
  });

  it("make v4 UUIDs with the system source", () => {
    const guid = substituteVariables("{{$guid}}", resolverOf({}));
    expect(guid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("are exactly the ten listed names", () => {
    expect(Object.keys(DYNAMIC_VARIABLES)).toHaveLength(10);
    expect(isDynamicVariable("$guid")).toBe(true);
    expect(isDynamicVariable("$GUID")).toBe(false);
    expect(isDynamicVariable("toString")).toBe(false);
    expect(DYNAMIC_VARIABLES.$randomInt.description).toBe("A random integer 0–1000");
  });
});
