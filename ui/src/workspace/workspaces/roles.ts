// The roles of a workspace and what each lets its holder do in the interface. The service makes
// the same checks; these only decide what is offered.
import type { AssignableRole, Workspace, WorkspaceRole } from "../../shared/api/records";

export const ROLE_LABELS = { owner: "Owner", admin: "Admin", editor: "Editor", viewer: "Viewer" } as const satisfies Record<
  WorkspaceRole,
  string
>;

export const ROLE_RANK = { viewer: 0, editor: 1, admin: 2, owner: 3 } as const satisfies Record<WorkspaceRole, number>;

/** Roles in the order lists show them: owner first. */
export const ROLES_BY_RANK: readonly WorkspaceRole[] = ["owner", "admin", "editor", "viewer"];

/** Create, edit, move and delete items, import, open new request tabs. */
export const canEditItems = (role: WorkspaceRole): boolean => role !== "viewer";

/** Rename the workspace, see, send and revoke invitations. */
export const canManageWorkspace = (role: WorkspaceRole): boolean => role === "owner" || role === "admin";

/** Whether a user of `role` may change the role of, or remove, a member of `memberRole`. Nobody manages themselves. */
export function canManageMember(role: WorkspaceRole, memberRole: WorkspaceRole): boolean {
  if (role === "owner") return memberRole !== "owner";
  if (role === "admin") return ROLE_RANK[memberRole] < ROLE_RANK.admin;
  return false;
}

export function assignableRoles(role: WorkspaceRole): readonly AssignableRole[] {
  if (role === "owner") return ["admin", "editor", "viewer"];
  if (role === "admin") return ["editor", "viewer"];
  return [];
}

/** Share the workspace key with members waiting for it: an active owner or admin. */
export const canGrantKeys = (workspace: Pick<Workspace, "role" | "memberStatus">): boolean =>
  canManageWorkspace(workspace.role) && workspace.memberStatus === "active";

/** Hand the workspace to an active admin, or delete it. */
export const isOwner = (role: WorkspaceRole): boolean => role === "owner";

/** Everyone but the owner may leave. */
export const canLeave = (role: WorkspaceRole): boolean => role !== "owner";
