import { describe, expect, it } from "vitest";
import { DYNAMIC_VARIABLES } from "../../variables/dynamicVariables";
import type { ResolvedVariable, VariableResolver } from "../../variables/resolver";
import { canAddVariable } from "./AddVariableDialog";
import { completionQuery, insertCompletion, variableSuggestions } from "./completion";
import { describeVariable } from "./context";

/** A resolver over the given entries, first of a name wins, as the send pipeline's does. */
function resolverOf(entries: ResolvedVariable[]): VariableResolver {
  const byName = new Map<string, ResolvedVariable>();
  for (const entry of entries) if (!byName.has(entry.name)) byName.set(entry.name, entry);
  return { get: (name) => byName.get(name), list: () => [...byName.values()] };
}
const v = (name: string, scope: ResolvedVariable["scope"], value: string, secret = false): ResolvedVariable => ({ name, scope, value, secret });

/** A text with the caret written as "|". */
const at = (marked: string) => ({ text: marked.replace("|", ""), caret: marked.indexOf("|") });

describe("when completion starts", () => {
  it.each([
    ["{{|", { query: "", from: 2 }],
    ["https://{{ba|", { query: "ba", from: 10 }],
    ["{{a}}/{{b|", { query: "b", from: 8 }],
    ["{{old|}}", { query: "old", from: 2 }],
    ["{{{x|", { query: "x", from: 3 }],
    ["{{ spaced |", { query: " spaced ", from: 2 }],
    ["plain|", null],
    ["{|", null],
    ["{{a}}|", null],
    ["{{a}b|", null],
    ["{{a{b|", null],
  ])("%s gives %j", (marked, expected) => {
    const { text, caret } = at(marked);
    expect(completionQuery(text, caret)).toEqual(expected);
  });

  it("not with a selection, nor across a line break in the code editor's line", () => {
    expect(completionQuery("{{abc", 5, 3)).toBeNull();
    expect(completionQuery("{{ab\ncd", 7, 7, 5)).toBeNull();
    expect(completionQuery("x\n{{cd", 6, 6, 2)).toEqual({ query: "cd", from: 4 });
    expect(completionQuery("{{ab\ncd", 7)).toBeNull();
  });
});

describe("what completion offers", () => {
  const resolver = resolverOf([
    v("baseUrl", "environment", "e"),
    v("token", "collection", "c"),
    v("baseUrl", "collection", "shadowed"),
    v("$guid", "global", "mine"),
    v("BASE_path", "global", "g"),
  ]);
  const dynamic = Object.keys(DYNAMIC_VARIABLES);

  it.each([
    ["", [["baseUrl", "Environment"], ["token", "Collection"], ["$guid", "Global"], ["BASE_path", "Global"], ...dynamic.filter((n) => n !== "$guid").map((n) => [n, "Dynamic"])]],
    ["ba", [["baseUrl", "Environment"], ["BASE_path", "Global"]]],
    [" BA ", [["baseUrl", "Environment"], ["BASE_path", "Global"]]],
    ["random", dynamic.filter((n) => n.includes("random")).map((n) => [n, "Dynamic"])],
    ["nothing-like-it", []],
  ])("for %j", (query, expected) => {
    expect(variableSuggestions(resolver, query).map((s) => [s.name, s.label])).toEqual(expected);
  });
});

describe("accepting a completion", () => {
  it.each([
    ["{{|", "baseUrl", "{{baseUrl}}|"],
    ["https://{{ba|/users", "baseUrl", "https://{{baseUrl}}|/users"],
    ["{{old|}}/x", "baseUrl", "{{baseUrl}}|/x"],
    ["{{o|ld}}/x", "baseUrl", "{{baseUrl}}|/x"],
    ["{{|old}}", "token", "{{token}}|"],
    ["{{o|ld x}}", "token", "{{token}}|ld x}}"],
    ["{{o| {{b}}", "token", "{{token}}| {{b}}"],
  ])("%s with %s gives %s", (marked, name, expected) => {
    const { text, caret } = at(marked);
    const from = completionQuery(text, caret)!.from;
    const inserted = insertCompletion(text, from, caret, name);
    expect(`${inserted.text.slice(0, inserted.caret)}|${inserted.text.slice(inserted.caret)}`).toBe(expected);
  });
});

describe("the hover card's content", () => {
  const resolver = resolverOf([v("token", "environment", "s3cret", true), v("$timestamp", "global", "fixed")]);
  it.each([
    ["token", { kind: "user", scope: "environment", scopeLabel: "Environment", value: "s3cret", secret: true }],
    ["$timestamp", { kind: "user", scope: "global", value: "fixed" }],
    ["$guid", { kind: "dynamic", scopeLabel: "Dynamic", description: "A v4 UUID" }],
    ["nope", { kind: "missing" }],
  ])("of %s", (name, expected) => {
    expect(describeVariable(name, resolver)).toMatchObject({ name, ...expected });
  });
});

describe("the add dialog's Add button", () => {
  it.each([
    ["environment", "baseUrl", true],
    ["global", "  padded  ", true],
    [null, "baseUrl", false],
    ["global", "   ", false],
    ["global", "a{b", false],
    ["global", "a}b", false],
    ["collection", "two\nlines", false],
    ["collection", "cr\rhere", false],
  ] as const)("scope %s, name %j: %s", (scope, name, allowed) => {
    expect(canAddVariable(scope, name)).toBe(allowed);
  });
});
