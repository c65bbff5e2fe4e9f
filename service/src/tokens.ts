// Sessions and tokens. An access token is a JWT (HS256) naming the user and the session, with a
// numeric `exp`; a refresh token is a random text of which only the hash is kept, bound to the device
// that signed in, and replaced by every refresh.
import { SignJWT, jwtVerify, errors as joseErrors } from "jose";
import type { FastifyRequest } from "fastify";
import { type Ctx, type UserRow, userById, userRecord } from "./context.js";
import type { DeviceInfo } from "./schemas.js";
import { ApiFail, fail, iso, randomToken, sha256, uuidv7 } from "./util.js";

export interface SessionRow {
  id: string;
  user_id: string;
  device_id: string | null;
  web: number;
  refresh_hash: string | null;
  refresh_expires_at: number;
  created_at: string;
  last_used_at: string;
  revoked: number;
}

export interface Caller {
  user: UserRow;
  session: SessionRow;
}

const tokenExpired = () => new ApiFail(401, "TOKEN_EXPIRED", "Your session has expired");
const invalidRefresh = () => new ApiFail(401, "INVALID_REFRESH_TOKEN", "Sign in again to continue");

async function accessToken(ctx: Ctx, userId: string, sessionId: string) {
  const expiresAt = Math.floor(Date.now() / 1000) + ctx.limits.accessTokenTtlSec;
  const token = await new SignJWT({ sid: sessionId })
    .setProtectedHeader({ alg: "HS256" })
    .setSubject(userId)
    .setIssuedAt()
    .setExpirationTime(expiresAt)
    .sign(ctx.jwtKey);
  return { accessToken: token, accessTokenExpiresAt: iso(expiresAt * 1000) };
}

function newRefresh(ctx: Ctx) {
  const token = randomToken(32);
  const expiresAt = Date.now() + ctx.limits.refreshTokenTtlSec * 1000;
  return { token, hash: sha256(token), expiresAt };
}

async function tokensFor(ctx: Ctx, session: SessionRow, refresh: { token: string; expiresAt: number }) {
  return {
    ...(await accessToken(ctx, session.user_id, session.id)),
    refreshToken: refresh.token,
    refreshTokenExpiresAt: iso(refresh.expiresAt),
  };
}

/** A new device session for the user: the `Session` answer of every sign-in. */
export async function startSession(ctx: Ctx, user: UserRow, device: DeviceInfo) {
  const now = iso(Date.now());
  const refresh = newRefresh(ctx);
  const id = uuidv7();
  ctx.db.transaction(() => {
    ctx.db
      .prepare(
        `INSERT INTO devices (user_id, id, name, platform, app_version, last_seen_at) VALUES (?, ?, ?, ?, ?, ?)
         ON CONFLICT (user_id, id) DO UPDATE SET name = excluded.name, platform = excluded.platform,
           app_version = excluded.app_version, last_seen_at = excluded.last_seen_at`,
      )
      .run(user.id, device.deviceId, device.name, device.platform, device.appVersion, now);
    // Signing in again on a device replaces that device's earlier session.
    ctx.db.prepare("UPDATE sessions SET revoked = 1 WHERE user_id = ? AND device_id = ?").run(user.id, device.deviceId);
    ctx.db
      .prepare(
        `INSERT INTO sessions (id, user_id, device_id, web, refresh_hash, refresh_expires_at, created_at, last_used_at)
         VALUES (?, ?, ?, 0, ?, ?, ?, ?)`,
      )
      .run(id, user.id, device.deviceId, refresh.hash, refresh.expiresAt, now, now);
  })();
  const session = ctx.db.prepare("SELECT * FROM sessions WHERE id = ?").get(id) as SessionRow;
  return { user: userRecord(ctx, user), tokens: await tokensFor(ctx, session, refresh) };
}

/** A browser session without a refresh token (the web hand-off). */
export async function startWebSession(ctx: Ctx, user: UserRow) {
  const now = iso(Date.now());
  const id = uuidv7();
  ctx.db
    .prepare(
      `INSERT INTO sessions (id, user_id, device_id, web, refresh_hash, refresh_expires_at, created_at, last_used_at)
       VALUES (?, ?, NULL, 1, NULL, 0, ?, ?)`,
    )
    .run(id, user.id, now, now);
  return accessToken(ctx, user.id, id);
}

export async function refreshSession(ctx: Ctx, refreshToken: string, deviceId: string) {
  const session = ctx.db
    .prepare("SELECT * FROM sessions WHERE refresh_hash = ?")
    .get(sha256(refreshToken)) as SessionRow | undefined;
  if (!session || session.revoked || session.refresh_expires_at <= Date.now() || session.device_id !== deviceId) {
    throw invalidRefresh();
  }
  const user = userById(ctx, session.user_id);
  if (!user || user.status !== "active") throw invalidRefresh();
  const refresh = newRefresh(ctx);
  ctx.db
    .prepare("UPDATE sessions SET refresh_hash = ?, refresh_expires_at = ?, last_used_at = ? WHERE id = ?")
    .run(refresh.hash, refresh.expiresAt, iso(Date.now()), session.id);
  return { tokens: await tokensFor(ctx, session, refresh) };
}

/** The signed-in caller of a request; 401 TOKEN_EXPIRED for an expired token or an ended session. */
export async function authenticate(ctx: Ctx, request: FastifyRequest): Promise<Caller> {
  const header = request.headers.authorization;
  const match = header ? /^Bearer (\S+)$/.exec(header) : null;
  if (!match) throw fail.unauthorized();
  let claims: { sub?: string; sid?: unknown };
  try {
    ({ payload: claims } = await jwtVerify(match[1]!, ctx.jwtKey, { algorithms: ["HS256"] }));
  } catch (error) {
    if (error instanceof joseErrors.JWTExpired) throw tokenExpired();
    throw fail.unauthorized("Invalid access token");
  }
  const session = ctx.db.prepare("SELECT * FROM sessions WHERE id = ?").get(String(claims.sid)) as SessionRow | undefined;
  if (!session || session.revoked || session.user_id !== claims.sub) throw tokenExpired();
  const user = userById(ctx, session.user_id);
  if (!user || user.status !== "active") throw tokenExpired();
  ctx.db.prepare("UPDATE sessions SET last_used_at = ? WHERE id = ?").run(iso(Date.now()), session.id);
  return { user, session };
}

export function revokeSessions(ctx: Ctx, userId: string, except?: string): void {
  ctx.db.prepare("UPDATE sessions SET revoked = 1 WHERE user_id = ? AND id IS NOT ?").run(userId, except ?? null);
}
