// Development hooks under /dev/: only registered with the development flag, and only answered to
// callers on this machine that send the service's secret in X-Dev-Secret. Tests and a person
// trying the program use them to read the mailbox, seed accounts and workspaces, shorten
// lifetimes, end sessions and make calls fail on purpose.
import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import type { FastifyInstance, FastifyReply, FastifyRequest } from "fastify";
import { z } from "zod";
import { type Ctx, type Limits, userByEmail, userById, userRecord } from "../context.js";
import { wipe } from "../db.js";
import * as S from "../schemas.js";
import { newRecoveryCodes, newTotpSecret } from "../secondFactor.js";
import { fail, hashPassword, iso, parse, uuidv7 } from "../util.js";

export interface Fault {
  method?: string | undefined;
  path?: string | undefined;
  status?: number | undefined;
  code?: string | undefined;
  message?: string | undefined;
  body?: string | undefined;
  drop?: boolean | undefined;
  delayMs?: number | undefined;
}

const FaultSchema = z.object({
  method: z.enum(["GET", "POST", "PUT", "PATCH", "DELETE"]).optional(),
  path: z.string().startsWith("/v1/").max(512).optional(),
  status: z.number().int().min(400).max(599).optional(),
  code: z.string().max(64).optional(),
  message: z.string().max(500).optional(),
  body: z.string().max(10_000).optional(),
  drop: z.boolean().optional(),
  delayMs: z.number().int().min(0).max(30_000).optional(),
  times: z.number().int().min(1).max(100).default(1),
});
const MAX_FAULTS = 100;
// A full list of faults with the longest bodies.
const FAULTS_BODY_LIMIT = 2 * 1024 * 1024;

const LimitsSchema = z
  .object({
    accessTokenTtlSec: z.number().int().min(0),
    refreshTokenTtlSec: z.number().int().min(1),
    otpTtlSec: z.number().int().min(1),
    otpResendCooldownSec: z.number().int().min(0),
    otpMaxAttempts: z.number().int().min(1),
    mfaChallengeTtlSec: z.number().int().min(1),
    inviteTtlSec: z.number().int().min(1),
    failedAttemptsPerWindow: z.number().int().min(1),
    attemptWindowSec: z.number().int().min(1),
  })
  .partial();

const SeedUser = z.object({
  email: S.email,
  password: S.password.optional(),
  username: S.username.optional(),
  firstName: z.string().trim().min(1).max(50).default("Dev"),
  lastName: z.string().trim().max(50).default("User"),
  verified: z.boolean().default(true),
  totp: z.boolean().default(false),
  /** Key material with this public key (its wrapped parts random), as if the user had set up encryption. */
  publicKey: S.KeySetup.shape.publicKey.optional(),
});

const SeedWorkspace = z.object({
  ownerEmail: S.email,
  members: z
    .array(z.object({ email: S.email, role: z.enum(S.ASSIGNABLE_ROLES), status: z.enum(["active", "pending_key"]).default("active") }))
    .max(50)
    .default([]),
});

const isLoopback = (address: string | undefined) =>
  !!address && (address === "::1" || address.startsWith("127.") || address.startsWith("::ffff:127."));

export const DEV_SECRET_HEADER = "x-dev-secret";

/** A secret for the hooks when none is given: printed at start, so only whoever started the service knows it. */
export const newDevSecret = () => randomBytes(32).toString("base64url");

const digest = (text: string) => createHash("sha256").update(text, "utf8").digest();

/**
 * Loopback alone does not tell who is asking: a script in a shared collection, sent through the
 * program, comes from this machine too (and without an Origin).
 */
function hasSecret(request: FastifyRequest, secret: string): boolean {
  const given = request.headers[DEV_SECRET_HEADER];
  return typeof given === "string" && timingSafeEqual(digest(given), digest(secret));
}

export async function seedUser(ctx: Ctx, input: z.input<typeof SeedUser>) {
  const body = parse(SeedUser, input);
  if (userByEmail(ctx, body.email)) throw fail.conflict("That user exists");
  const id = uuidv7();
  const username = body.username ?? `${body.email.split("@")[0]!.replace(/[^a-z0-9_]/g, "_").replace(/^[^a-z]+/, "")}_${id.slice(-6)}`.slice(0, 30);
  const hash = body.password === undefined ? null : await hashPassword(body.password);
  const secret = body.totp ? newTotpSecret() : null;
  ctx.db
    .prepare(
      `INSERT INTO users (id, email, username, first_name, last_name, status, email_verified, password_hash, totp_secret, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(id, body.email, username, body.firstName, body.lastName, body.verified ? "active" : "pending_verification", body.verified ? 1 : 0, hash, secret, iso(Date.now()));
  if (body.publicKey !== undefined) {
    const b64 = (bytes: number) => randomBytes(bytes).toString("base64");
    const wrapped = () => ({ nonce: b64(24), ciphertext: b64(48) });
    const material = {
      publicKey: body.publicKey,
      kdf: { alg: "argon2id13", salt: b64(16), opsLimit: 3, memLimit: 67_108_864 },
      privateKeyByPassphrase: wrapped(),
      privateKeyByRecovery: wrapped(),
      recoveryKeyCheck: b64(32),
      keyVersion: 1,
    };
    ctx.db.prepare("INSERT INTO key_material (user_id, record) VALUES (?, ?)").run(id, JSON.stringify(material));
  }
  const recoveryCodes = secret ? newRecoveryCodes(ctx, id) : undefined;
  return { user: userRecord(ctx, userById(ctx, id)!), totpSecret: secret ?? undefined, recoveryCodes };
}

/** A workspace with a placeholder name and placeholder keys, for tests of rights and membership. */
function seedWorkspace(ctx: Ctx, input: unknown) {
  const body = parse(SeedWorkspace, input);
  const owner = userByEmail(ctx, body.ownerEmail);
  if (!owner) throw fail.notFound("No such owner");
  const people = body.members.map((m) => {
    const user = userByEmail(ctx, m.email);
    if (!user) throw fail.notFound(`No user ${m.email}`);
    return { ...m, user };
  });
  const id = uuidv7();
  const now = iso(Date.now());
  const name = { v: 1, kv: 1, nonce: randomBytes(24).toString("base64"), data: randomBytes(40).toString("base64") };
  ctx.db.transaction(() => {
    ctx.db
      .prepare("INSERT INTO workspaces (id, name, owner_id, current_key_version, created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?)")
      .run(id, JSON.stringify(name), owner.id, now, now);
    const member = ctx.db.prepare("INSERT INTO members (workspace_id, user_id, role, status, joined_at) VALUES (?, ?, ?, ?, ?)");
    const key = ctx.db.prepare("INSERT INTO workspace_keys (workspace_id, user_id, key_version, sealed_key) VALUES (?, ?, 1, ?)");
    member.run(id, owner.id, "owner", "active", now);
    key.run(id, owner.id, randomBytes(80).toString("base64"));
    for (const p of people) {
      member.run(id, p.user.id, p.role, p.status, now);
      if (p.status === "active") key.run(id, p.user.id, randomBytes(80).toString("base64"));
    }
  })();
  return { workspaceId: id };
}

export class Faults {
  private list: (Fault & { times: number })[] = [];

  add(faults: unknown): number {
    const parsed = parse(z.object({ faults: z.array(FaultSchema).min(1).max(MAX_FAULTS) }), faults).faults;
    if (this.list.length + parsed.length > MAX_FAULTS) throw fail.badRequest(`At most ${MAX_FAULTS} faults may wait at once`);
    this.list.push(...parsed);
    return this.list.length;
  }

  clear(): void {
    this.list = [];
  }

  /** Takes the first waiting fault that fits the request, if any. */
  take(method: string, url: string): Fault | undefined {
    const path = url.split("?")[0]!;
    const index = this.list.findIndex((f) => (!f.method || f.method === method) && (!f.path || path.startsWith(f.path)));
    if (index < 0) return undefined;
    const fault = this.list[index]!;
    fault.times -= 1;
    if (fault.times === 0) this.list.splice(index, 1);
    return fault;
  }

  /** Plays a fault on a request: a delay, then a dropped connection or an error answer. */
  async play(fault: Fault, request: FastifyRequest, reply: FastifyReply): Promise<boolean> {
    if (fault.delayMs) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
    if (fault.drop) {
      reply.hijack();
      request.raw.socket.destroy();
      return true;
    }
    if (fault.status === undefined) return false;
    if (fault.body !== undefined) {
      // Served from the service's own origin: never as a page that a browser would run.
      await reply.code(fault.status).type("text/plain; charset=utf-8").header("x-content-type-options", "nosniff").send(fault.body);
    } else {
      await reply.code(fault.status).send({
        error: { code: fault.code ?? "FAULT_INJECTED", message: fault.message ?? "Injected fault", details: {} },
      });
    }
    return true;
  }
}

export function devRoutes(app: FastifyInstance, ctx: Ctx, faults: Faults, secret: string): void {
  app.register(async (dev) => {
    dev.addHook("onRequest", async (request) => {
      if (!isLoopback(request.socket.remoteAddress)) throw fail.forbidden("Development hooks answer only this machine");
      if (!hasSecret(request, secret)) throw fail.forbidden("Development hooks need the service's secret in X-Dev-Secret");
    });

    dev.get("/dev/mailbox", async (req) => {
      const { email } = parse(z.object({ email: S.email.optional() }), req.query);
      const rows = ctx.db
        .prepare("SELECT * FROM mailbox WHERE (? IS NULL OR to_email = ?) ORDER BY seq")
        .all(email ?? null, email ?? null) as { to_email: string; purpose: string; subject: string; code: string; created_at: string }[];
      return {
        messages: rows.map((m) => ({ to: m.to_email, purpose: m.purpose, subject: m.subject, code: m.code, createdAt: m.created_at })),
      };
    });
    dev.delete("/dev/mailbox", async (_req, reply) => {
      ctx.db.prepare("DELETE FROM mailbox").run();
      return reply.code(204).send();
    });

    dev.post("/dev/reset", async (_req, reply) => {
      wipe(ctx.db);
      faults.clear();
      ctx.attempts.clear();
      return reply.code(204).send();
    });

    dev.post("/dev/limits", async (req) => {
      Object.assign(ctx.limits, parse(LimitsSchema, req.body) as Partial<Limits>);
      return { limits: ctx.limits };
    });

    dev.post("/dev/users", async (req) => seedUser(ctx, req.body as z.input<typeof SeedUser>));
    dev.post("/dev/workspaces", async (req) => seedWorkspace(ctx, req.body));

    dev.post("/dev/sessions/revoke", async (req) => {
      const body = parse(z.object({ email: S.email.optional(), sessionId: z.string().optional() }), req.body);
      const user = body.email ? userByEmail(ctx, body.email) : undefined;
      if (!body.sessionId && !user) throw fail.badRequest("Give an email of a user or a sessionId");
      const result = body.sessionId
        ? ctx.db.prepare("UPDATE sessions SET revoked = 1 WHERE id = ?").run(body.sessionId)
        : ctx.db.prepare("UPDATE sessions SET revoked = 1 WHERE user_id = ?").run(user!.id);
      return { revoked: result.changes };
    });

    dev.post("/dev/faults", { bodyLimit: FAULTS_BODY_LIMIT }, async (req) => ({ waiting: faults.add(req.body) }));
    dev.delete("/dev/faults", async (_req, reply) => {
      faults.clear();
      return reply.code(204).send();
    });
  });
}
