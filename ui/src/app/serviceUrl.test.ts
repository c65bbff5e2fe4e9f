import { describe, expect, it } from "vitest";
import { serviceBaseUrl, TEST_SERVICE_URL_KEY } from "./serviceUrl";

const BUILT = "http://localhost:4000";
const storage = (value: string | null) => () => ({ getItem: (key: string) => (key === TEST_SERVICE_URL_KEY ? value : null) }) as Storage;

describe("serviceBaseUrl", () => {
  it.each([
    ["a loopback origin under automation", true, "http://127.0.0.1:41234", "http://127.0.0.1:41234"],
    ["localhost under automation", true, "http://localhost:5000", "http://localhost:5000"],
    ["a loopback origin without automation", false, "http://127.0.0.1:41234", BUILT],
    ["another host under automation", true, "http://example.com:80", BUILT],
    ["https or a path under automation", true, "http://127.0.0.1:41234/v1", BUILT],
    ["a look-alike host under automation", true, "http://127.0.0.1.example.com:1", BUILT],
    ["nothing named", true, null, BUILT],
  ])("%s", (_name, automation, named, expected) => {
    expect(serviceBaseUrl(BUILT, automation, storage(named))).toBe(expected);
  });

  it("keeps the built address when storage cannot be read", () => {
    const failing = () => {
      throw new Error("denied");
    };
    expect(serviceBaseUrl(BUILT, true, failing)).toBe(BUILT);
  });
});
