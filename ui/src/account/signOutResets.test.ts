import { describe, expect, it } from "vitest";
import { useFavouritesStore } from "../workspace/favourites/favouritesStore";
import { useRecentsStore } from "../workspace/favourites/recentsStore";
import { defaultSessionParts } from "./services";
import { resetOnSignOut, runSignOutResets } from "../shared/signOutResets";

describe("sign-out resets", () => {
  it("forget the favourites and recents of whoever signed in, with the tabs", () => {
    useFavouritesStore.setState({ owner: { userId: "u1", workspaceId: "w1" }, ids: new Set(["a"]) });
    useRecentsStore.setState({ byWorkspace: { w1: ["a"] } });
    defaultSessionParts.resetTabs();
    expect(useFavouritesStore.getState().ids.size).toBe(0);
    expect(useRecentsStore.getState().byWorkspace).toEqual({});
  });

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
