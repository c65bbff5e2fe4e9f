import { describe, expect, it } from "vitest";
import { importPostmanEnvironment, isPostmanEnvironment } from "./postmanEnvironment";

describe("Postman environments and globals", () => {
  it.each([
    [{ values: [], _postman_variable_scope: "environment" }, true],
    [{ values: [], _postman_variable_scope: "globals" }, true],
    [{ values: [], _postman_variable_scope: "collection" }, false],
    [{ values: {}, _postman_variable_scope: "environment" }, false],
    [{ info: {}, item: [] }, false],
  ])("isPostmanEnvironment(%j) is %s", (doc, expected) => {
    expect(isPostmanEnvironment(doc)).toBe(expected);
  });

  it("imports variables, enabled unless switched off, with secrets", () => {
    const file = {
      id: "5f1c",
      name: "  Staging  ",
      values: [
        { key: "host", value: "staging.test", type: "default", enabled: true },
        { key: "port", value: 8443 },
        { key: "apiKey", value: "k-123", type: "secret", enabled: true },
        { key: "old", value: "x", enabled: false },
        null,
      ],
      _postman_variable_scope: "environment",
      _postman_exported_using: "Postman/10.0",
    };
    const result = importPostmanEnvironment(JSON.stringify(file));
    expect(result).toMatchObject({ kind: "environment", name: "Staging", warnings: [] });
    expect(result.items).toHaveLength(1);
    expect(result.items[0]).toMatchObject({ type: "environment", parentId: null, sortKey: "a0" });
    expect(result.items[0]!.payload).toEqual({
      schemaVersion: 1,
      name: "Staging",
      variables: [
        { id: expect.any(String), key: "host", value: "staging.test", description: "", enabled: true, secret: false },
        { id: expect.any(String), key: "port", value: "8443", description: "", enabled: true, secret: false },
        { id: expect.any(String), key: "apiKey", value: "k-123", description: "", enabled: true, secret: true },
        { id: expect.any(String), key: "old", value: "x", description: "", enabled: false, secret: false },
      ],
    });
  });

  it("imports a globals file the same way, with the default name", () => {
    const result = importPostmanEnvironment({ values: [{ key: "g", value: "1" }], _postman_variable_scope: "globals" });
    expect(result).toMatchObject({ kind: "environment", name: "Imported environment" });
  });

  it.each([
    ["{", "The file is not valid JSON."],
    [{ name: "x" }, "Not a Postman environment."],
    [[], "Not a Postman environment."],
    [{ name: "x", values: [{ key: "k", value: "v".repeat(100_001) }] }, 'Skipped environment "item": variables.0.value Expected at most 100000 characters.'],
  ])("refuses %j", (input, message) => {
    expect(() => importPostmanEnvironment(input)).toThrow(expect.objectContaining({ name: "ImportError", message }));
  });
});
