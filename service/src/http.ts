import type { FastifyInstance, FastifyReply, FastifyRequest } from "fastify";
import type { Ctx } from "./context.js";
import { type Caller, authenticate } from "./tokens.js";

type Method = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";
type Params = Record<string, string>;

export interface Routes {
  /** A call without a signed-in caller. Answering `undefined` sends 204 with no body. */
  open(method: Method, url: string, handler: (req: FastifyRequest, params: Params) => unknown): void;
  /** A call that needs a valid access token. */
  authed(method: Method, url: string, handler: (req: FastifyRequest, caller: Caller, params: Params) => unknown): void;
}

async function answer(reply: FastifyReply, value: unknown) {
  if (value === undefined) return reply.code(204).send();
  return reply.send(value);
}

export function routes(app: FastifyInstance, ctx: Ctx): Routes {
  return {
    open(method, url, handler) {
      app.route({ method, url, handler: async (req, reply) => answer(reply, await handler(req, req.params as Params)) });
    },
    authed(method, url, handler) {
      app.route({
        method,
        url,
        handler: async (req, reply) => {
          const caller = await authenticate(ctx, req);
          return answer(reply, await handler(req, caller, req.params as Params));
        },
      });
    },
  };
}
