import { type Ctx, type UserRow, displayName, userById } from "../context.js";
import { RANK, type Role, assignableRoles, canManageMember, membership, requireRole, workspaceRecord } from "../access.js";
import type { Routes } from "../http.js";
import * as S from "../schemas.js";
import { fail, iso, parse, uuidv7 } from "../util.js";

interface MemberRow {
  user_id: string;
  role: Role;
  status: "active" | "pending_key";
  joined_at: string;
}

interface InviteRow {
  id: string;
  workspace_id: string;
  email: string;
  role: string;
  invited_by: string;
  status: string;
  created_at: string;
  expires_at: string;
}

function publicKeyOf(ctx: Ctx, userId: string): string | null {
  const row = ctx.db.prepare("SELECT record FROM key_material WHERE user_id = ?").get(userId) as { record: string } | undefined;
  return row ? (JSON.parse(row.record) as { publicKey: string }).publicKey : null;
}

function memberRecord(ctx: Ctx, row: MemberRow) {
  const user = userById(ctx, row.user_id)!;
  return {
    userId: row.user_id,
    email: user.email,
    name: displayName(user),
    role: row.role,
    status: row.status,
    joinedAt: row.joined_at,
    publicKey: publicKeyOf(ctx, row.user_id),
  };
}

function inviter(ctx: Ctx, userId: string) {
  const user = userById(ctx, userId);
  return user ? { name: displayName(user), email: user.email } : { name: "Former member", email: "" };
}

function inviteRecord(ctx: Ctx, row: InviteRow) {
  return {
    id: row.id,
    workspaceId: row.workspace_id,
    email: row.email,
    role: row.role,
    invitedBy: inviter(ctx, row.invited_by),
    status: row.status,
    createdAt: row.created_at,
    expiresAt: row.expires_at,
  };
}

function memberRow(ctx: Ctx, workspaceId: string, userId: string): MemberRow {
  const row = ctx.db.prepare("SELECT * FROM members WHERE workspace_id = ? AND user_id = ?").get(workspaceId, userId) as
    | MemberRow
    | undefined;
  if (!row) throw fail.notFound("Member not found");
  return row;
}

function touchWorkspace(ctx: Ctx, workspaceId: string): void {
  ctx.db.prepare("UPDATE workspaces SET updated_at = ? WHERE id = ?").run(iso(Date.now()), workspaceId);
}

function pendingInviteFor(ctx: Ctx, inviteId: string, user: UserRow): InviteRow {
  const row = ctx.db.prepare("SELECT * FROM invites WHERE id = ? AND email = ?").get(inviteId, user.email) as
    | InviteRow
    | undefined;
  if (!row || row.status !== "pending" || Date.parse(row.expires_at) <= Date.now()) {
    throw fail.notFound("This invitation is no longer open");
  }
  return row;
}

export function keyRoutes(ctx: Ctx, r: Routes): void {
  const material = (userId: string) => {
    const row = ctx.db.prepare("SELECT record FROM key_material WHERE user_id = ?").get(userId) as { record: string } | undefined;
    if (!row) throw fail.notFound("Encryption is not set up");
    return JSON.parse(row.record) as Record<string, unknown>;
  };
  const save = (userId: string, record: Record<string, unknown>) =>
    ctx.db.prepare("UPDATE key_material SET record = ? WHERE user_id = ?").run(JSON.stringify(record), userId);

  r.authed("GET", "/v1/keys/me", (_req, caller) => material(caller.user.id));

  r.authed("POST", "/v1/keys/me", (req, caller) => {
    const body = parse(S.KeySetup, req.body);
    const record = { ...body, keyVersion: 1 };
    const result = ctx.db
      .prepare("INSERT INTO key_material (user_id, record) VALUES (?, ?) ON CONFLICT (user_id) DO NOTHING")
      .run(caller.user.id, JSON.stringify(record));
    if (result.changes === 0) throw fail.conflict("Encryption is already set up", "KEYS_ALREADY_SET_UP");
    return record;
  });

  r.authed("PUT", "/v1/keys/me/passphrase", (req, caller) => {
    const body = parse(S.PassphraseRewrap, req.body);
    save(caller.user.id, { ...material(caller.user.id), ...body });
  });

  r.authed("PUT", "/v1/keys/me/recovery", (req, caller) => {
    const body = parse(S.RecoveryRewrap, req.body);
    save(caller.user.id, { ...material(caller.user.id), ...body });
  });
}

export function workspaceRoutes(ctx: Ctx, r: Routes): void {
  r.authed("GET", "/v1/workspaces/:ws/keys/me", (_req, caller, p) => {
    membership(ctx, p.ws!, caller.user.id);
    const keys = ctx.db
      .prepare("SELECT key_version, sealed_key FROM workspace_keys WHERE workspace_id = ? AND user_id = ? ORDER BY key_version")
      .all(p.ws, caller.user.id) as { key_version: number; sealed_key: string }[];
    return { keys: keys.map((k) => ({ keyVersion: k.key_version, sealedKey: k.sealed_key })) };
  });

  r.authed("POST", "/v1/workspaces/:ws/keys", (req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    requireRole(m, "admin");
    const { grants } = parse(S.KeyGrantsRequest, req.body);
    const held = ctx.db.prepare("SELECT 1 FROM workspace_keys WHERE workspace_id = ? AND user_id = ? AND key_version = ?");
    // Only a member still waiting for the key is granted it, and a sealed key once given stays:
    // anything else would let an admin replace another member's key, the owner's included.
    ctx.db.transaction(() => {
      for (const grant of grants) {
        if (grant.keyVersion > m.ws.current_key_version) throw fail.badRequest(`No key version ${grant.keyVersion} in this workspace`);
        if (memberRow(ctx, m.ws.id, grant.userId).status !== "pending_key" || held.get(m.ws.id, grant.userId, grant.keyVersion)) {
          throw fail.conflict("That member already has the workspace key");
        }
        ctx.db
          .prepare("INSERT INTO workspace_keys (workspace_id, user_id, key_version, sealed_key) VALUES (?, ?, ?, ?)")
          .run(m.ws.id, grant.userId, grant.keyVersion, grant.sealedKey);
        if (grant.keyVersion === m.ws.current_key_version) {
          ctx.db.prepare("UPDATE members SET status = 'active' WHERE workspace_id = ? AND user_id = ?").run(m.ws.id, grant.userId);
        }
      }
    })();
  });

  r.authed("GET", "/v1/workspaces", (_req, caller) => {
    const ids = ctx.db
      .prepare("SELECT workspace_id FROM members WHERE user_id = ? ORDER BY joined_at, workspace_id")
      .all(caller.user.id) as { workspace_id: string }[];
    return { workspaces: ids.map((row) => workspaceRecord(membership(ctx, row.workspace_id, caller.user.id))) };
  });

  const envelopes = { bodyLimit: S.ENVELOPE_BODY_LIMIT };
  r.authed("POST", "/v1/workspaces", (req, caller) => {
    const body = parse(S.CreateWorkspaceRequest, req.body);
    if (ctx.db.prepare("SELECT 1 FROM workspaces WHERE id = ?").get(body.id)) throw fail.conflict("That workspace id is taken");
    const now = iso(Date.now());
    ctx.db.transaction(() => {
      ctx.db
        .prepare("INSERT INTO workspaces (id, name, owner_id, current_key_version, created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?)")
        .run(body.id, JSON.stringify(body.name), caller.user.id, now, now);
      ctx.db
        .prepare("INSERT INTO members (workspace_id, user_id, role, status, joined_at) VALUES (?, ?, 'owner', 'active', ?)")
        .run(body.id, caller.user.id, now);
      ctx.db
        .prepare("INSERT INTO workspace_keys (workspace_id, user_id, key_version, sealed_key) VALUES (?, ?, 1, ?)")
        .run(body.id, caller.user.id, body.keyGrant.sealedKey);
    })();
    return workspaceRecord(membership(ctx, body.id, caller.user.id));
  }, envelopes);

  r.authed("GET", "/v1/workspaces/:ws", (_req, caller, p) => workspaceRecord(membership(ctx, p.ws!, caller.user.id)));

  r.authed("PATCH", "/v1/workspaces/:ws", (req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    requireRole(m, "admin");
    const { name } = parse(S.RenameWorkspaceRequest, req.body);
    ctx.db.prepare("UPDATE workspaces SET name = ?, updated_at = ? WHERE id = ?").run(JSON.stringify(name), iso(Date.now()), m.ws.id);
    return workspaceRecord(membership(ctx, m.ws.id, caller.user.id));
  }, envelopes);

  r.authed("DELETE", "/v1/workspaces/:ws", (_req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    requireRole(m, "owner", { active: false });
    ctx.db.prepare("DELETE FROM workspaces WHERE id = ?").run(m.ws.id);
  });

  r.authed("POST", "/v1/workspaces/:ws/transfer-ownership", (req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    requireRole(m, "owner");
    const { userId } = parse(S.TransferRequest, req.body);
    const target = memberRow(ctx, m.ws.id, userId);
    if (target.role !== "admin" || target.status !== "active") {
      throw fail.badRequest("Ownership can go only to an active admin");
    }
    ctx.db.transaction(() => {
      ctx.db.prepare("UPDATE members SET role = 'owner' WHERE workspace_id = ? AND user_id = ?").run(m.ws.id, userId);
      ctx.db.prepare("UPDATE members SET role = 'admin' WHERE workspace_id = ? AND user_id = ?").run(m.ws.id, caller.user.id);
      ctx.db.prepare("UPDATE workspaces SET owner_id = ?, updated_at = ? WHERE id = ?").run(userId, iso(Date.now()), m.ws.id);
    })();
  });

  r.authed("GET", "/v1/workspaces/:ws/members", (_req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    const rows = ctx.db.prepare("SELECT * FROM members WHERE workspace_id = ? ORDER BY joined_at, user_id").all(m.ws.id) as MemberRow[];
    return { members: rows.map((row) => memberRecord(ctx, row)) };
  });

  r.authed("PATCH", "/v1/workspaces/:ws/members/:userId", (req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    requireRole(m, "admin");
    const { role } = parse(S.RoleUpdate, req.body);
    const target = memberRow(ctx, m.ws.id, p.userId!);
    if (target.user_id === caller.user.id || !canManageMember(m.role, target.role) || !assignableRoles(m.role).includes(role)) {
      throw fail.forbidden();
    }
    ctx.db.prepare("UPDATE members SET role = ? WHERE workspace_id = ? AND user_id = ?").run(role, m.ws.id, target.user_id);
    touchWorkspace(ctx, m.ws.id);
    return memberRecord(ctx, memberRow(ctx, m.ws.id, target.user_id));
  });

  r.authed("DELETE", "/v1/workspaces/:ws/members/:userId", (_req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    const target = memberRow(ctx, m.ws.id, p.userId!);
    const leaving = target.user_id === caller.user.id;
    if (leaving ? m.role === "owner" : RANK[m.role] < RANK.admin || m.status !== "active" || !canManageMember(m.role, target.role)) {
      throw fail.forbidden(leaving ? "The owner can't leave the workspace; transfer ownership first" : undefined);
    }
    ctx.db.transaction(() => {
      ctx.db.prepare("DELETE FROM members WHERE workspace_id = ? AND user_id = ?").run(m.ws.id, target.user_id);
      ctx.db.prepare("DELETE FROM workspace_keys WHERE workspace_id = ? AND user_id = ?").run(m.ws.id, target.user_id);
      ctx.db.prepare("DELETE FROM favourites WHERE workspace_id = ? AND user_id = ?").run(m.ws.id, target.user_id);
    })();
  });

  r.authed("GET", "/v1/workspaces/:ws/invites", (_req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    requireRole(m, "admin");
    const rows = ctx.db.prepare("SELECT * FROM invites WHERE workspace_id = ? ORDER BY created_at").all(m.ws.id) as InviteRow[];
    return { invites: rows.map((row) => inviteRecord(ctx, row)) };
  });

  r.authed("POST", "/v1/workspaces/:ws/invites", (req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    requireRole(m, "admin");
    const body = parse(S.InviteRequest, req.body);
    if (!assignableRoles(m.role).includes(body.role)) throw fail.forbidden("You can't give that role");
    const already = ctx.db
      .prepare("SELECT 1 FROM members mm JOIN users u ON u.id = mm.user_id WHERE mm.workspace_id = ? AND u.email = ?")
      .get(m.ws.id, body.email);
    if (already) throw fail.conflict("That person is already a member");
    const open = ctx.db
      .prepare("SELECT 1 FROM invites WHERE workspace_id = ? AND email = ? AND status = 'pending' AND expires_at > ?")
      .get(m.ws.id, body.email, iso(Date.now()));
    if (open) throw fail.conflict("That person already has an open invitation");
    const id = uuidv7();
    const now = Date.now();
    ctx.db
      .prepare(
        `INSERT INTO invites (id, workspace_id, email, role, invited_by, status, created_at, expires_at)
         VALUES (?, ?, ?, ?, ?, 'pending', ?, ?)`,
      )
      .run(id, m.ws.id, body.email, body.role, caller.user.id, iso(now), iso(now + ctx.limits.inviteTtlSec * 1000));
    return inviteRecord(ctx, ctx.db.prepare("SELECT * FROM invites WHERE id = ?").get(id) as InviteRow);
  });

  r.authed("DELETE", "/v1/workspaces/:ws/invites/:inviteId", (_req, caller, p) => {
    const m = membership(ctx, p.ws!, caller.user.id);
    requireRole(m, "admin");
    const result = ctx.db
      .prepare("UPDATE invites SET status = 'revoked' WHERE id = ? AND workspace_id = ? AND status = 'pending'")
      .run(p.inviteId, m.ws.id);
    if (result.changes === 0) throw fail.notFound("Invitation not found");
  });

  r.authed("GET", "/v1/invites", (_req, caller) => {
    const rows = ctx.db
      .prepare("SELECT * FROM invites WHERE email = ? AND status = 'pending' AND expires_at > ? ORDER BY created_at")
      .all(caller.user.email, iso(Date.now())) as InviteRow[];
    return {
      invites: rows.map((row) => ({
        id: row.id,
        workspaceId: row.workspace_id,
        role: row.role,
        invitedBy: inviter(ctx, row.invited_by),
        createdAt: row.created_at,
        expiresAt: row.expires_at,
      })),
    };
  });

  r.authed("POST", "/v1/invites/:inviteId/accept", (_req, caller, p) => {
    const invite = pendingInviteFor(ctx, p.inviteId!, caller.user);
    ctx.db.transaction(() => {
      ctx.db.prepare("UPDATE invites SET status = 'accepted' WHERE id = ?").run(invite.id);
      ctx.db
        .prepare(
          `INSERT INTO members (workspace_id, user_id, role, status, joined_at) VALUES (?, ?, ?, 'pending_key', ?)
           ON CONFLICT DO NOTHING`,
        )
        .run(invite.workspace_id, caller.user.id, invite.role, iso(Date.now()));
    })();
    return workspaceRecord(membership(ctx, invite.workspace_id, caller.user.id));
  });

  r.authed("POST", "/v1/invites/:inviteId/decline", (_req, caller, p) => {
    const invite = pendingInviteFor(ctx, p.inviteId!, caller.user);
    ctx.db.prepare("UPDATE invites SET status = 'declined' WHERE id = ?").run(invite.id);
  });
}
