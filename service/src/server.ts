import type { AddressInfo } from "node:net";
import Fastify, { type FastifyError, type FastifyInstance, type FastifyRequest } from "fastify";
import { type Ctx, type Limits, makeCtx, userByEmail } from "./context.js";
import { openDb } from "./db.js";
import { BODY_LIMIT, routes } from "./http.js";
import { LOOPBACK_NAMES, isOwnHost } from "./loopback.js";
import { authRoutes } from "./routes/auth.js";
import { Faults, devRoutes, newDevSecret, seedUser } from "./routes/dev.js";
import { itemRoutes } from "./routes/items.js";
import { linkRoutes } from "./routes/links.js";
import { meRoutes } from "./routes/me.js";
import { keyRoutes, workspaceRoutes } from "./routes/workspaces.js";
import { ApiFail, fail } from "./util.js";

export interface ServiceOptions {
  /** 0 picks a free port. */
  port?: number;
  /** SQLite file; ":memory:" keeps nothing. */
  dataFile?: string;
  /** Registers the development hooks and the development browser sign-in. */
  dev?: boolean;
  /** What a development hook request carries in X-Dev-Secret; made at random when not given. */
  devSecret?: string;
  /** Origins of the pages, besides the service's own, that may call the service (CORS). */
  allowedOrigins?: string[];
  /** The account that the development browser sign-in approves; made at start when missing. */
  devUserEmail?: string;
  limits?: Partial<Limits>;
  log?: (line: string) => void;
}

export interface RunningService {
  url: string;
  port: number;
  app: FastifyInstance;
  ctx: Ctx;
  /** The development hooks' secret; null without them. */
  devSecret: string | null;
  close(): Promise<void>;
}

export const APP_ORIGIN = "app://localhost";
const ERROR_CODES: Record<number, string> = { 400: "VALIDATION_ERROR", 404: "NOT_FOUND", 413: "PAYLOAD_TOO_LARGE", 415: "UNSUPPORTED_MEDIA_TYPE" };

/**
 * A page on any site can reach a service on loopback through the user's browser. Refused: a
 * request under a host name other than loopback's (a page whose name was rebound to this
 * machine) and one sent by a page that is neither the program's, a test's nor the service's own.
 */
function refuseForeign(request: FastifyRequest, port: number, origins: Set<string>): void {
  if (!isOwnHost(request.headers.host, port)) {
    throw fail.forbidden(`This service answers only at http://localhost:${port}`);
  }
  const origin = request.headers.origin;
  const own = LOOPBACK_NAMES.some((name) => origin === `http://${name}:${port}`);
  if (origin !== undefined && !own && !origins.has(origin)) throw fail.forbidden("Requests from this page are not accepted");
}

export function buildApp(ctx: Ctx, options: { dev: boolean; devSecret: string; allowedOrigins: string[] }): FastifyInstance {
  const app = Fastify({ bodyLimit: BODY_LIMIT, logger: false });
  const faults = new Faults();
  const origins = new Set(options.allowedOrigins);
  // Bodies are JSON only: a page elsewhere can send form and plain-text bodies without asking.
  app.removeContentTypeParser("text/plain");

  app.addHook("onRequest", async (request, reply) => {
    refuseForeign(request, (app.server.address() as AddressInfo).port, origins);
    const origin = request.headers.origin;
    if (origin && origins.has(origin)) {
      reply.header("access-control-allow-origin", origin).header("vary", "Origin");
      if (request.method === "OPTIONS") {
        return reply
          .code(204)
          .header("access-control-allow-methods", "GET, POST, PUT, PATCH, DELETE")
          .header("access-control-allow-headers", "authorization, content-type")
          .header("access-control-max-age", "600")
          .send();
      }
    }
    if (options.dev && request.url.startsWith("/v1/")) {
      const fault = faults.take(request.method, request.url);
      if (fault && (await faults.play(fault, request, reply))) return reply;
    }
  });

  app.setErrorHandler((error: FastifyError | ApiFail, request, reply) => {
    if (error instanceof ApiFail) {
      return reply.code(error.status).send({ error: { code: error.code, message: error.message, details: error.details } });
    }
    const status = error.statusCode ?? 500;
    if (status >= 500) {
      ctx.log(`[error] ${request.method} ${request.url}: ${error.stack ?? error.message}`);
      return reply.code(500).send({ error: { code: "INTERNAL", message: "Something went wrong", details: {} } });
    }
    return reply.code(status).send({ error: { code: ERROR_CODES[status] ?? "BAD_REQUEST", message: error.message, details: {} } });
  });
  app.setNotFoundHandler((request, reply) =>
    reply.code(404).send({ error: { code: "NOT_FOUND", message: `No route ${request.method} ${request.url.split("?")[0]}`, details: {} } }),
  );

  const r = routes(app, ctx);
  authRoutes(app, ctx, r, { browserSignIn: options.dev });
  meRoutes(ctx, r);
  keyRoutes(ctx, r);
  workspaceRoutes(ctx, r);
  itemRoutes(ctx, r);
  linkRoutes(app);
  if (options.dev) devRoutes(app, ctx, faults, options.devSecret);
  return app;
}

export async function startService(options: ServiceOptions = {}): Promise<RunningService> {
  const db = openDb(options.dataFile ?? ":memory:");
  const ctx = makeCtx(db, {
    devUserEmail: options.devUserEmail ?? "dev@velloran.localhost",
    log: options.log ?? (() => {}),
    limits: options.limits ?? {},
  });
  const dev = options.dev ?? false;
  if (dev && !userByEmail(ctx, ctx.devUserEmail)) {
    await seedUser(ctx, { email: ctx.devUserEmail, username: "dev", firstName: "Dev", lastName: "User" });
  }
  const devSecret = options.devSecret || newDevSecret();
  const app = buildApp(ctx, { dev, devSecret, allowedOrigins: options.allowedOrigins ?? [APP_ORIGIN] });
  await app.listen({ host: "127.0.0.1", port: options.port ?? 4000 });
  const address = app.server.address();
  const port = typeof address === "object" && address ? address.port : (options.port ?? 4000);
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    app,
    ctx,
    devSecret: dev ? devSecret : null,
    async close() {
      await app.close();
      db.close();
    },
  };
}
