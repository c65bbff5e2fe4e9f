// Postman environment and globals files: one environment with its variables.
import { ImportBuilder, ImportError, isObject, itemName, newVariableRow, readDocument, toText, type ImportResult } from "./importBuilder";

export function isPostmanEnvironment(doc: unknown): boolean {
  return (
    isObject(doc) &&
    Array.isArray(doc.values) &&
    (doc._postman_variable_scope === "environment" || doc._postman_variable_scope === "globals")
  );
}

export function importPostmanEnvironment(input: unknown): ImportResult {
  const doc = readDocument(input);
  if (!isObject(doc) || !Array.isArray(doc.values)) throw new ImportError("Not a Postman environment.");
  const builder = new ImportBuilder();
  const name = itemName(doc.name, "Imported environment");
  const variables = doc.values
    .filter(isObject)
    .map((v) => newVariableRow(toText(v.key), toText(v.value), { enabled: v.enabled !== false, secret: v.type === "secret" }));
  if (builder.add("environment", null, { name, variables }) === null) {
    throw new ImportError(builder.lastRefusal ?? "The environment could not be read.");
  }
  const environment = builder.items[0]!.payload as { name: string };
  return builder.result("environment", environment.name);
}
