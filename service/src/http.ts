import type { FastifyInstance, FastifyReply, FastifyRequest } from "fastify";
import type { Ctx } from "./context.js";
import { UNFRAMED } from "./loopback.js";
import { type Caller, authenticate } from "./tokens.js";

type Method = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";
type Params = Record<string, string>;

/** The largest body most routes take; the routes that carry envelopes say their own. */
export const BODY_LIMIT = 64 * 1024;

export interface RouteOptions {
  /** The largest body this route reads, in bytes. */
  bodyLimit?: number;
}

export interface Routes {
  /** A call without a signed-in caller. Answering `undefined` sends 204 with no body. */
  open(method: Method, url: string, handler: (req: FastifyRequest, params: Params) => unknown, options?: RouteOptions): void;
  /** A call that needs a valid access token; the token is checked before the body is read. */
  authed(
    method: Method,
    url: string,
    handler: (req: FastifyRequest, caller: Caller, params: Params) => unknown,
    options?: RouteOptions,
  ): void;
}

/** A page of the service: shown in the user's browser, never inside another site's frame. */
export const sendPage = (reply: FastifyReply, html: string) => reply.headers(UNFRAMED).type("text/html; charset=utf-8").send(html);

async function answer(reply: FastifyReply, value: unknown) {
  if (value === undefined) return reply.code(204).send();
  return reply.send(value);
}

export function routes(app: FastifyInstance, ctx: Ctx): Routes {
  const callers = new WeakMap<FastifyRequest, Caller>();
  return {
    open(method, url, handler, options = {}) {
      app.route({
        method,
        url,
        bodyLimit: options.bodyLimit ?? BODY_LIMIT,
        handler: async (req, reply) => answer(reply, await handler(req, req.params as Params)),
      });
    },
    authed(method, url, handler, options = {}) {
      app.route({
        method,
        url,
        bodyLimit: options.bodyLimit ?? BODY_LIMIT,
        onRequest: async (req) => {
          callers.set(req, await authenticate(ctx, req));
        },
        handler: async (req, reply) => answer(reply, await handler(req, callers.get(req)!, req.params as Params)),
      });
    },
  };
}
