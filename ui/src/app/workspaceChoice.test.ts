import { describe, expect, it } from "vitest";
import { chooseWorkspace, type WorkspaceEntry } from "./workspaceChoice";

const ws = (id: string, memberStatus = "active"): WorkspaceEntry => ({ id, memberStatus });

describe("chooseWorkspace", () => {
  it.each<[string, WorkspaceEntry[], string | null, string | null]>([
    ["an empty list", [], "a", null],
    ["the last workspace when usable", [ws("a"), ws("b")], "b", "b"],
    ["the first usable one without a last", [ws("a", "pending_key"), ws("b")], null, "b"],
    ["an active one over a last that waits for its key", [ws("a", "pending_key"), ws("b")], "a", "b"],
    ["the first usable one when the last is gone", [ws("a"), ws("b")], "z", "a"],
    ["the last among all when none is usable", [ws("a", "pending_key"), ws("b", "pending_key")], "b", "b"],
    ["the first of all when none is usable", [ws("a", "pending_key"), ws("b", "pending_key")], null, "a"],
  ])("chooses %s", (_label, list, last, expected) => {
    expect(chooseWorkspace(list, last)).toBe(expected);
  });
});
