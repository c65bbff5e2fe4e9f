import { describe, expect, it } from "vitest";
import { DEVICE_ID_KEY, REFRESH_TOKEN_KEY } from "../account/services";
import { privateKeyName } from "../crypto/encryptionState";
import { localDbKeyName } from "../sync/localStoreCipher";
import { earlyStoredNames } from "./earlyStart";

describe("the early start", () => {
  // A name that drifted would be read early for nothing, and the start would wait for the real read.
  it("reads the credential-store entries under the names their owners read", () => {
    expect(earlyStoredNames("u1").sort()).toEqual([REFRESH_TOKEN_KEY, DEVICE_ID_KEY, localDbKeyName("u1"), privateKeyName("u1")].sort());
  });
});
