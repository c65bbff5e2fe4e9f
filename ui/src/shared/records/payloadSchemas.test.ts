import { describe, expect, it } from "vitest";
import { parsePayload, validatePayload } from "./payloadSchemas";
import { PayloadValidationError } from "./validation";
import { validateRecord } from "./validation";
import { WorkspaceMetadataSchema } from "./workspaceMetadata";
import type { ItemType } from "./enums";

const row = (extra: Record<string, unknown> = {}) => ({ id: "r1", ...extra });
const example = (response: Record<string, unknown>) => ({ name: "Ok", request: {}, response });

function issues(type: ItemType, value: unknown) {
  const result = validatePayload(type, value);
  if (result.ok) throw new Error(`expected a failure, got ${JSON.stringify(result.value)}`);
  return result.issues;
}

describe("defaults of an empty request", () => {
  it("fills every field, nested records included", () => {
    expect(parsePayload("request", {})).toEqual({
      schemaVersion: 1,
      name: "New Request",
      description: "",
      method: "GET",
      url: "",
      params: [],
      pathVariables: [],
      headers: [],
      body: {
        mode: "none",
        raw: "",
        rawLanguage: "json",
        urlencoded: [],
        formdata: [],
        binary: { filePath: null },
      },
      auth: { type: "inherit" },
      scripts: { preRequest: "", postResponse: "" },
      settings: { timeoutMs: null, followRedirects: true, maxRedirects: 10, verifySsl: true, encodeUrl: true },
    });
  });

  it("fills the defaults of nested rows", () => {
    const payload = parsePayload("request", { body: { formdata: [row()] }, headers: [row({ key: "A" })] });
    expect(payload.body.formdata[0]).toEqual({
      id: "r1", key: "", value: "", description: "", enabled: true, kind: "text", filePath: null, contentType: "",
    });
    expect(payload.headers[0]).toEqual({ id: "r1", key: "A", value: "", description: "", enabled: true });
  });
});

describe("required names", () => {
  it.each<ItemType>(["folder", "collection", "example", "environment"])("an empty %s is refused", (type) => {
    expect(issues(type, {}).map((i) => i.path[0])).toContain("name");
  });

  it("an example also needs request and response", () => {
    expect(issues("example", { name: "x" }).map((i) => i.path[0])).toEqual(["request", "response"]);
  });

  it.each([
    ["blanks only", "   "],
    ["201 units", "a".repeat(201)],
    ["201 units counted in UTF-16", "😀".repeat(100) + "a"],
  ])("a name of %s is refused", (_, name) => {
    expect(validatePayload("folder", { name }).ok).toBe(false);
  });

  it("trims a name and keeps 200 units", () => {
    expect(parsePayload("folder", { name: "  Users  " }).name).toBe("Users");
    expect(parsePayload("folder", { name: "😀".repeat(100) }).name).toHaveLength(200);
  });
});

describe("authorization of collections and folders", () => {
  it("refuses a collection that inherits", () => {
    expect(issues("collection", { name: "c", auth: { type: "inherit" } })).toEqual([
      { path: ["auth"], message: "Collections cannot inherit auth" },
    ]);
  });

  it("gives a folder inherit and a collection none by default", () => {
    expect(parsePayload("folder", { name: "f" }).auth).toEqual({ type: "inherit" });
    expect(parsePayload("collection", { name: "c" }).auth).toEqual({ type: "none" });
  });

  it.each([
    ["unknown type", { type: "ntlm" }],
    ["missing type", { token: "t" }],
    ["type in capitals", { type: "Bearer" }],
  ])("refuses an authorization with %s", (_, auth) => {
    expect(validatePayload("request", { auth }).ok).toBe(false);
  });

  it("keeps only the fields of the chosen type", () => {
    expect(parsePayload("request", { auth: { type: "bearer", token: "t", username: "u" } }).auth).toEqual({
      type: "bearer",
      token: "t",
    });
  });

  it("gives an OAuth 2.0 record its defaults", () => {
    expect(parsePayload("request", { auth: { type: "oauth2" } }).auth).toMatchObject({
      grantType: "authorization_code",
      clientAuthentication: "header",
      headerPrefix: "Bearer",
      addTokenTo: "header",
      autoRefresh: true,
      clientId: "",
    });
  });
});

describe("bounds and types", () => {
  it.each<[string, unknown, boolean]>([
    ["timeoutMs 0", { settings: { timeoutMs: 0 } }, false],
    ["timeoutMs 600001", { settings: { timeoutMs: 600_001 } }, false],
    ["timeoutMs 600000", { settings: { timeoutMs: 600_000 } }, true],
    ["timeoutMs null", { settings: { timeoutMs: null } }, true],
    ["timeoutMs 1.5", { settings: { timeoutMs: 1.5 } }, false],
    ["timeoutMs as text", { settings: { timeoutMs: "100" } }, false],
    ["maxRedirects 51", { settings: { maxRedirects: 51 } }, false],
    ["maxRedirects 0", { settings: { maxRedirects: 0 } }, true],
    ["maxRedirects null", { settings: { maxRedirects: null } }, false],
    ["verifySsl as the text true", { settings: { verifySsl: "true" } }, false],
    ["a row without id", { params: [{ key: "a" }] }, false],
    ["a row id of 65 units", { params: [row({ id: "x".repeat(65) })] }, false],
    ["a row id of 64 units", { params: [row({ id: "x".repeat(64) })] }, true],
    ["a number as a row key", { headers: [row({ key: 1 })] }, false],
    ["a method in lower case", { method: "get" }, false],
    ["a null description", { description: null }, false],
    ["a URL of 8193 units", { url: "a".repeat(8193) }, false],
    ["schemaVersion 2", { schemaVersion: 2 }, false],
    ["schemaVersion 1", { schemaVersion: 1 }, true],
    ["a list for the body", { body: [] }, false],
  ])("%s", (_, value, ok) => {
    expect(validatePayload("request", value).ok).toBe(ok);
  });

  it.each([null, [], "request", 1])("refuses %j as a payload", (value) => {
    expect(validatePayload("request", value).ok).toBe(false);
  });

  it.each<[number, boolean]>([
    [99, false],
    [100, true],
    [599, true],
    [600, false],
    [200.5, false],
  ])("an example response status %d: accepted %s", (status, ok) => {
    expect(validatePayload("example", example({ status })).ok).toBe(ok);
  });

  it("reports the path of a bad value inside a list", () => {
    expect(issues("request", { headers: [row(), row({ enabled: "no" })] })[0]?.path).toEqual([
      "headers",
      1,
      "enabled",
    ]);
  });
});

describe("unknown keys", () => {
  it("are dropped at every level", () => {
    const payload = parsePayload("request", {
      extra: 1,
      params: [row({ color: "red" })],
      body: { mode: "raw", extra: true, binary: { filePath: "/a", size: 3 } },
      settings: { proxy: "x" },
    });
    expect(payload).not.toHaveProperty("extra");
    expect(payload.params[0]).not.toHaveProperty("color");
    expect(payload.body).not.toHaveProperty("extra");
    expect(payload.body.binary).toEqual({ filePath: "/a" });
    expect(payload.settings).not.toHaveProperty("proxy");
  });
});

describe("the two forms", () => {
  it("the throwing form throws a named error holding the issues", () => {
    let caught: unknown;
    try {
      parsePayload("collection", { name: "c", auth: { type: "inherit" } });
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(PayloadValidationError);
    expect((caught as PayloadValidationError).name).toBe("PayloadValidationError");
    expect((caught as PayloadValidationError).issues[0]?.message).toBe("Collections cannot inherit auth");
  });

  it("validates environments and workspace metadata", () => {
    expect(parsePayload("environment", { name: "Dev", variables: [row({ secret: true })] }).variables[0]).toMatchObject(
      { secret: true, enabled: true },
    );
    expect(validateRecord(WorkspaceMetadataSchema, { name: "x".repeat(81) }).ok).toBe(false);
    expect(validateRecord(WorkspaceMetadataSchema, { name: " Team " })).toEqual({
      ok: true,
      value: { schemaVersion: 1, name: "Team", description: "" },
    });
  });
});
