import { describe, expect, it } from "vitest";
import type { WorkspaceRole } from "../../shared/api/records";
import { assignableRoles, canEditItems, canGrantKeys, canLeave, canManageMember, canManageWorkspace, isOwner } from "./roles";

describe("what each role may do", () => {
  it.each<[WorkspaceRole, boolean, boolean, string[], boolean, boolean]>([
    // role, edit items, manage workspace, roles it can give, owner-only rights, may leave
    ["viewer", false, false, [], false, true],
    ["editor", true, false, [], false, true],
    ["admin", true, true, ["editor", "viewer"], false, true],
    ["owner", true, true, ["admin", "editor", "viewer"], true, false],
  ])("%s", (role, edit, manage, gives, owner, leave) => {
    expect([canEditItems(role), canManageWorkspace(role), assignableRoles(role), isOwner(role), canLeave(role)]).toEqual([edit, manage, gives, owner, leave]);
  });

  it.each<[WorkspaceRole, "active" | "pending_key", boolean]>([
    ["owner", "active", true],
    ["admin", "active", true],
    ["admin", "pending_key", false],
    ["editor", "active", false],
    ["viewer", "active", false],
  ])("shares the key as %s while %s: %s", (role, memberStatus, expected) => {
    expect(canGrantKeys({ role, memberStatus })).toBe(expected);
  });
});

describe("canManageMember", () => {
  const roles: WorkspaceRole[] = ["owner", "admin", "editor", "viewer"];
  // Rows: the user's role; columns: the member's role, in the order of `roles`.
  const table: Record<WorkspaceRole, boolean[]> = {
    owner: [false, true, true, true],
    admin: [false, false, true, true],
    editor: [false, false, false, false],
    viewer: [false, false, false, false],
  };
  it.each(roles)("as %s", (role) => {
    expect(roles.map((member) => canManageMember(role, member))).toEqual(table[role]);
  });
});
