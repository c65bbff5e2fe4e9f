import { describe, expect, it } from "vitest";
import { resetOnSignOut, runSignOutResets } from "./signOutResets";

describe("sign-out resets", () => {
  it("run every reset of the group when one fails, then pass the failure on", () => {
    const ran: string[] = [];
    resetOnSignOut("oauth2", () => {
      ran.push("first");
      throw new Error("broken");
    });
    resetOnSignOut("oauth2", () => ran.push("second"));
    expect(() => runSignOutResets("oauth2")).toThrow("broken");
    expect(ran).toEqual(["first", "second"]);
  });
});
