import { describe, expect, it } from "vitest";
import { chooseWorkspace, type WorkspaceEntry } from "./workspaceChoice";

const ws = (id: string, memberStatus: WorkspaceEntry["memberStatus"] = "active", readable = true): WorkspaceEntry => ({
  id,
  memberStatus,
  readable,
});

describe("chooseWorkspace", () => {
  it.each<[string, WorkspaceEntry[], string | null, string | null]>([
    ["an empty list", [], "a", null],
    ["the last workspace when usable", [ws("a"), ws("b")], "b", "b"],
    ["the first usable one without a last", [ws("a", "pending_key"), ws("b")], null, "b"],
    ["an active one over a last that waits for its key", [ws("a", "pending_key"), ws("b")], "a", "b"],
    ["the first usable one when the last is gone", [ws("a"), ws("b")], "z", "a"],
    ["the last among all when none is usable", [ws("a", "pending_key"), ws("b", "pending_key")], "b", "b"],
    ["the first of all when none is usable", [ws("a", "pending_key"), ws("b", "pending_key")], null, "a"],
    ["past a last one that can't be read", [ws("a"), ws("b", "active", false)], "b", "a"],
    ["a waiting one over one that can't be read", [ws("a", "active", false), ws("b", "pending_key")], null, "b"],
    ["nothing when none can be read", [ws("a", "active", false)], "a", null],
  ])("chooses %s", (_label, list, last, expected) => {
    expect(chooseWorkspace(list, last)).toBe(expected);
  });
});
