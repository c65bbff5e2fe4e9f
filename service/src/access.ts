// Workspace membership and the rights of each role. The interface only hides what a role can't do;
// these checks are what actually refuses it.
import type { Ctx } from "./context.js";
import { ApiFail, fail } from "./util.js";

export type Role = "viewer" | "editor" | "admin" | "owner";
export const RANK: Record<Role, number> = { viewer: 0, editor: 1, admin: 2, owner: 3 };

export interface WorkspaceRow {
  id: string;
  name: string;
  owner_id: string;
  current_key_version: number;
  item_seq: number;
  created_at: string;
  updated_at: string;
}

export interface Membership {
  ws: WorkspaceRow;
  role: Role;
  status: "active" | "pending_key";
}

const notFound = () => new ApiFail(404, "WORKSPACE_NOT_FOUND", "Workspace not found");

/** The caller's membership; a workspace the caller doesn't belong to doesn't exist for them. */
export function membership(ctx: Ctx, workspaceId: string, userId: string): Membership {
  const row = ctx.db
    .prepare(
      `SELECT w.*, m.role AS m_role, m.status AS m_status FROM workspaces w
       JOIN members m ON m.workspace_id = w.id AND m.user_id = ? WHERE w.id = ?`,
    )
    .get(userId, workspaceId) as (WorkspaceRow & { m_role: Role; m_status: Membership["status"] }) | undefined;
  if (!row) throw notFound();
  const { m_role, m_status, ...ws } = row;
  return { ws, role: m_role, status: m_status };
}

/** Refuses unless the caller has at least `min` and, unless told otherwise, holds the workspace key. */
export function requireRole(m: Membership, min: Role, options: { active?: boolean } = {}): void {
  if (RANK[m.role] < RANK[min]) throw fail.forbidden();
  if ((options.active ?? true) && m.status !== "active") {
    throw fail.forbidden("You can't do that until an owner or admin shares the workspace key with you");
  }
}

/** Owners manage everyone but the owner; admins manage editors and viewers; nobody manages themselves. */
export function canManageMember(actor: Role, target: Role): boolean {
  if (actor === "owner") return target !== "owner";
  if (actor === "admin") return RANK[target] < RANK.admin;
  return false;
}

export function assignableRoles(actor: Role): Role[] {
  if (actor === "owner") return ["admin", "editor", "viewer"];
  if (actor === "admin") return ["editor", "viewer"];
  return [];
}

export function workspaceRecord(m: Membership) {
  return {
    id: m.ws.id,
    name: JSON.parse(m.ws.name) as unknown,
    ownerId: m.ws.owner_id,
    role: m.role,
    memberStatus: m.status,
    currentKeyVersion: m.ws.current_key_version,
    itemSeq: m.ws.item_seq,
    createdAt: m.ws.created_at,
    updatedAt: m.ws.updated_at,
  };
}
