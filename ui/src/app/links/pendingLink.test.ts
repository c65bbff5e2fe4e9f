// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { PENDING_LINK_KEY, setPendingLink } from "./pendingLinkStore";

// Each test reads the store module afresh, as a reload of the page does.
describe("the pending link", () => {
  beforeEach(() => {
    sessionStorage.clear();
    vi.resetModules();
  });

  it("survives a reload of the page", async () => {
    setPendingLink({ workspaceId: "ws1", itemId: "item1" });
    expect(JSON.parse(sessionStorage.getItem(PENDING_LINK_KEY)!)).toEqual({ workspaceId: "ws1", itemId: "item1" });
    const reloaded = await import("./pendingLinkStore");
    expect(reloaded.usePendingLinkStore.getState().link).toEqual({ workspaceId: "ws1", itemId: "item1" });
    reloaded.setPendingLink(null);
    expect(sessionStorage.getItem(PENDING_LINK_KEY)).toBeNull();
  });

  it.each([
    ["not JSON", "{"],
    ["a text", '"ws1/item1"'],
    ["null", "null"],
    ["an id that is not a text", '{"workspaceId":"ws1","itemId":7}'],
    ["a missing id", '{"workspaceId":"ws1"}'],
  ])("starts with none from a stored value that is %s", async (_label, stored) => {
    sessionStorage.setItem(PENDING_LINK_KEY, stored);
    const reloaded = await import("./pendingLinkStore");
    expect(reloaded.usePendingLinkStore.getState().link).toBeNull();
  });

  it("keeps only the two ids of a stored link", async () => {
    sessionStorage.setItem(PENDING_LINK_KEY, '{"workspaceId":"ws1","itemId":"i","extra":true}');
    const reloaded = await import("./pendingLinkStore");
    expect(reloaded.usePendingLinkStore.getState().link).toEqual({ workspaceId: "ws1", itemId: "i" });
  });
});

