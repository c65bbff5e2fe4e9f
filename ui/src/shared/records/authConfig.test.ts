import { describe, expect, it } from "vitest";
import { defaultAuth } from "./authConfig";
import { AUTH_TYPES } from "./enums";

describe("default authorization records", () => {
  it.each(AUTH_TYPES)("the record of %s holds its type and defaults only", (type) => {
    const auth = defaultAuth(type);
    expect(auth.type).toBe(type);
    for (const value of Object.values(auth)) expect(value).not.toBeUndefined();
  });

  it("gives Digest the algorithm MD5 and retrying on", () => {
    expect(defaultAuth("digest")).toEqual({
      type: "digest", username: "", password: "", realm: "", nonce: "", algorithm: "MD5",
      qop: "", nc: "", cnonce: "", opaque: "", disableRetry: false,
    });
  });
});
