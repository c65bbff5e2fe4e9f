import { describe, expect, it } from "vitest";
import { createVariableResolver, EMPTY_RESOLVER, rowsToValues, valuesToRows } from "./variableResolver";

describe("the variable resolver", () => {
  const resolver = createVariableResolver({
    global: [{ key: "a", value: "global" }, { key: "g", value: "1", secret: true }],
    environment: [
      { key: "a", value: "off", enabled: false },
      { key: "a", value: "env" },
      { key: "", value: "no key" },
    ],
    local: [{ key: "l", value: "local" }],
    collection: [{ key: "a", value: "col" }, { key: "A", value: "upper" }],
  });

  it("takes the first counted row over the scopes in order", () => {
    expect(resolver.get("a")).toEqual({ name: "a", value: "env", scope: "environment", secret: false });
    expect(resolver.get("A")?.value).toBe("upper");
    expect(resolver.get(" a")).toBeUndefined();
    expect(resolver.get("g")).toMatchObject({ scope: "global", secret: true });
    expect(resolver.list().map((v) => `${v.scope}:${v.name}`)).toEqual(["local:l", "environment:a", "collection:A", "global:g"]);
    expect(EMPTY_RESOLVER.list()).toEqual([]);
  });

  it("turns rows into maps and back, the first enabled row of a name winning", () => {
    const values = rowsToValues([
      { key: "x", value: "off", enabled: false },
      { key: "x", value: "1" },
      { key: "x", value: "2" },
      { key: "__proto__", value: "p" },
    ]);
    expect(values).toEqual({ x: "1", ["__proto__"]: "p" });
    expect(Object.getPrototypeOf(values)).toBe(Object.prototype);
    expect(valuesToRows({ x: "1" })).toEqual([{ key: "x", value: "1", enabled: true, secret: false }]);
  });
});
