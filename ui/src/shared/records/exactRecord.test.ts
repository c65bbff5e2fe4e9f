import { describe, expect, it } from "vitest";
import { z } from "zod";
import { Id, Timestamp } from "../api/records";
import { Envelope } from "./envelope";
import type { ItemType } from "./enums";
import { isExactRecord } from "./exactRecord";
import { PAYLOAD_SCHEMAS, parsePayload } from "./payloadSchemas";

const row = { id: "r1", key: "Accept", value: "*/*" };
/** What each schema makes of a small input: the form payloads are stored in. */
const canonical: [ItemType, Record<string, unknown>][] = [
  ["folder", { name: "Users" }],
  ["request", {}],
  ["request", { name: "Get", headers: [row], body: { mode: "formdata", formdata: [{ ...row, kind: "file" }] } }],
  ["request", { auth: { type: "oauth2" }, settings: { timeoutMs: 5000 } }],
  ["example", { name: "Ok", request: {}, response: { status: 200 } }],
  ["environment", { name: "Local", variables: [{ ...row, secret: true }] }],
];

const stored = (type: ItemType, input: Record<string, unknown>) =>
  JSON.parse(JSON.stringify(parsePayload(type, input))) as Record<string, unknown>;

describe("exact records", () => {
  it.each(canonical)("takes a stored %s payload as it is, and the schema agrees", (type, input) => {
    const value = stored(type, input);
    expect(isExactRecord(PAYLOAD_SCHEMAS[type], value)).toBe(true);
    expect(JSON.stringify(PAYLOAD_SCHEMAS[type].parse(value))).toBe(JSON.stringify(value));
  });

  const request = () => stored("request", { headers: [row] });
  it.each<[string, (value: Record<string, unknown>) => void]>([
    ["a missing field (a default to fill)", (value) => delete value.description],
    ["an unknown key (dropped by the schema)", (value) => (value.extra = 1)],
    ["fields in another order", (value) => {
      const { name } = value;
      delete value.name;
      value.name = name;
    }],
    ["a name with spaces around it (trimmed)", (value) => (value.name = " Get ")],
    ["an empty name", (value) => (value.name = "")],
    ["a text over its limit", (value) => (value.url = "x".repeat(8193))],
    ["an unknown method", (value) => (value.method = "BREW")],
    ["a wrong leaf type", (value) => ((value.settings as Record<string, unknown>).maxRedirects = "10")],
    ["a number out of range", (value) => ((value.settings as Record<string, unknown>).maxRedirects = 51)],
    ["a fraction where a whole number belongs", (value) => ((value.settings as Record<string, unknown>).timeoutMs = 1.5)],
    ["an unknown auth type", (value) => (value.auth = { type: "kerberos" })],
    ["an array where a record belongs", (value) => (value.body = [])],
    ["a row missing a field", (value) => delete ((value.headers as Record<string, unknown>[])[0]!).enabled],
    ["an own __proto__ key", (value) => Object.defineProperty(value, "__proto__", { value: {}, enumerable: true })],
  ])("refuses %s, leaving it to the schema", (_, change) => {
    const value = request();
    change(value);
    expect(isExactRecord(PAYLOAD_SCHEMAS.request, value)).toBe(false);
  });

  it("leaves records with their own checks to the schema (a collection may not inherit auth)", () => {
    const value = stored("collection", { name: "Service" });
    expect(isExactRecord(PAYLOAD_SCHEMAS.collection, { ...value, auth: { type: "inherit" } })).toBe(false);
    expect(isExactRecord(PAYLOAD_SCHEMAS.collection, value)).toBe(false);
  });

  // The service's records: ids by pattern, timestamps by their own format, other formats by the schema.
  const stamped = z.object({ id: Id, at: Timestamp, other: z.uuid(), envelope: Envelope });
  const good = {
    id: "0190a000-0000-7000-8000-000000000a01",
    at: "2026-12-16T18:00:00.000Z",
    other: "9b2f3c1e-4d5a-4b6c-8d7e-0f1a2b3c4d5e",
    envelope: { v: 1, kv: 1, nonce: "A".repeat(32), data: "AAAA" },
  };
  it.each<[string, Record<string, unknown>, boolean]>([
    ["a record whose id, timestamp and other format hold", good, true],
    ["a timestamp that is not one", { ...good, at: "yesterday" }, false],
    ["a timestamp without its offset", { ...good, at: "2026-12-16T18:00:00" }, false],
    ["an id off its pattern", { ...good, id: "0190A000-0000-7000-8000-000000000A01" }, false],
    ["another format that does not hold", { ...good, other: "not-a-uuid" }, false],
    ["a nonce of the wrong length (a check of its own)", { ...good, envelope: { ...good.envelope, nonce: "AAAA" } }, false],
  ])("agrees with the schema on %s", (_, value, exact) => {
    expect(isExactRecord(stamped, value)).toBe(exact);
    expect(stamped.safeParse(value).success).toBe(exact);
  });

  it.each([[null], ["text"], [1], [[]], [true]])("refuses %j as a record", (value) => {
    expect(isExactRecord(PAYLOAD_SCHEMAS.folder, value)).toBe(false);
  });
});
