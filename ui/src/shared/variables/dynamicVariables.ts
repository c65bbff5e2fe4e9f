import { pick, randomInt, SYSTEM_RANDOM, type RandomSource } from "./randomSource";

export const RANDOM_FIRST_NAMES = ["Asha", "Ben", "Chen", "Diego", "Elena", "Farah", "Gita", "Hugo", "Ines", "Jon"] as const;
export const RANDOM_LAST_NAMES = ["Rao", "Smith", "Li", "Garcia", "Novak", "Khan", "Mehta", "Martin", "Silva", "Kim"] as const;

const ALPHANUMERIC = "abcdefghijklmnopqrstuvwxyz0123456789";
const EMAIL_DOMAIN = "example.com";

export interface DynamicVariable {
  /** Shown in hover cards and autocompletion. */
  description: string;
  /** Makes a fresh value on every use. */
  generate(source: RandomSource): string;
}

/** The built-in variables, in the order they are offered. */
export const DYNAMIC_VARIABLES = {
  $guid: { description: "A v4 UUID", generate: (s) => s.randomUuid() },
  $timestamp: { description: "Current Unix timestamp in seconds", generate: (s) => String(Math.floor(s.now() / 1000)) },
  $isoTimestamp: { description: "Current ISO timestamp (UTC)", generate: (s) => new Date(s.now()).toISOString() },
  $randomInt: { description: "A random integer 0–1000", generate: (s) => String(randomInt(s, 0, 1000)) },
  $randomUUID: { description: "A random v4 UUID", generate: (s) => s.randomUuid() },
  $randomEmail: {
    description: "A random email address",
    generate: (s) =>
      `${pick(s, RANDOM_FIRST_NAMES).toLowerCase()}.${pick(s, RANDOM_LAST_NAMES).toLowerCase()}${randomInt(s, 1, 999)}@${EMAIL_DOMAIN}`,
  },
  $randomFirstName: { description: "A random first name", generate: (s) => pick(s, RANDOM_FIRST_NAMES) },
  $randomLastName: { description: "A random last name", generate: (s) => pick(s, RANDOM_LAST_NAMES) },
  $randomBoolean: { description: "true or false", generate: (s) => (s.random() < 0.5 ? "true" : "false") },
  $randomAlphaNumeric: { description: "A random letter or digit", generate: (s) => pick(s, [...ALPHANUMERIC]) },
} as const satisfies Record<string, DynamicVariable>;

export type DynamicVariableName = keyof typeof DYNAMIC_VARIABLES;

export function isDynamicVariable(name: string): name is DynamicVariableName {
  return Object.hasOwn(DYNAMIC_VARIABLES, name);
}

export function generateDynamicValue(name: DynamicVariableName, source: RandomSource = SYSTEM_RANDOM): string {
  return DYNAMIC_VARIABLES[name].generate(source);
}
