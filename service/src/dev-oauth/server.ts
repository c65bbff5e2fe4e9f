// A small OAuth 2.0 authorization server for tests, on loopback: the authorization endpoint
// (which approves at once, as a signed-in user would, and sends back only to the redirect URIs
// it was given), the token endpoint with the four grants, client authentication by Basic header
// or form body, PKCE with S256 only, refresh-token rotation, revocation, a protected resource,
// and token endpoints that answer in odd ways. Like the service, it answers only under this
// machine's names with its own port: `/seen` holds client secrets and passwords.
import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { UNFRAMED, isOwnHost } from "../loopback.js";

interface Client {
  id: string;
  /** Public clients have none and must use PKCE. */
  secret: string | null;
}

/** A confidential client whose id and secret need form-encoding in a Basic header. */
export const CONFIDENTIAL_CLIENT: Client = { id: "velloran test", secret: "top secret:+/&=" };
export const PUBLIC_CLIENT: Client = { id: "velloran-public", secret: null };
export const USERS: Record<string, string> = { ada: "analytical engine", grace: "cobol" };

const CLIENTS = [CONFIDENTIAL_CLIENT, PUBLIC_CLIENT];
/** Where the authorization endpoint may send the user back when it is given no others: the program's callback link. */
export const DEFAULT_REDIRECT_URIS = ["velloran://oauth2/callback"];
const CODE_LIFETIME_MS = 60_000;
const DEFAULT_TOKEN_SECONDS = 3600;

interface Grant {
  clientId: string;
  user: string | null;
  scope: string;
}

interface CodeGrant extends Grant {
  redirectUri: string;
  challenge: string | null;
  expiresAt: number;
}

/** One request the server saw, for tests to look at. */
export interface SeenRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  form: Record<string, string>;
}

export interface OAuthServerOptions {
  /** 0 picks a free port. */
  port?: number;
  /** The redirect URIs the clients may name, compared whole. */
  redirectUris?: string[];
}

export interface OAuthServer {
  url: string;
  seen: SeenRequest[];
  close(): Promise<void>;
}

const random = (bytes: number) => randomBytes(bytes).toString("base64url");
const s256 = (verifier: string) => createHash("sha256").update(verifier, "utf8").digest("base64url");

function sameText(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

function json(res: ServerResponse, status: number, body: unknown, headers: Record<string, string> = {}): void {
  res.writeHead(status, { "Content-Type": "application/json", "Cache-Control": "no-store", ...headers });
  res.end(JSON.stringify(body));
}

function text(res: ServerResponse, status: number, body: string): void {
  res.writeHead(status, { "Content-Type": "text/plain; charset=utf-8" });
  res.end(body);
}

function oauthError(res: ServerResponse, status: number, error: string, description: string, headers: Record<string, string> = {}) {
  json(res, status, { error, error_description: description }, headers);
}

async function readBody(req: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = [];
  for await (const chunk of req) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks).toString("utf8");
}

/** The form value as the client form-encoded it (a plus is a blank). */
const formDecode = (text: string) => decodeURIComponent(text.replace(/\+/g, " "));

/** The client's credentials: from a Basic header or from the body, never both. */
function clientCredentials(req: IncomingMessage, form: URLSearchParams): { id: string; secret: string | null } | "both" | null {
  const header = req.headers.authorization;
  const basic = header && /^Basic\s+(\S+)$/i.exec(header);
  const inBody = form.has("client_secret");
  if (basic) {
    if (inBody) return "both";
    const decoded = Buffer.from(basic[1]!, "base64").toString("utf8");
    const colon = decoded.indexOf(":");
    if (colon === -1) return null;
    try {
      return { id: formDecode(decoded.slice(0, colon)), secret: formDecode(decoded.slice(colon + 1)) };
    } catch {
      return null;
    }
  }
  const id = form.get("client_id");
  return id === null ? null : { id, secret: form.get("client_secret") };
}

export function startOAuthServer({ port = 0, redirectUris = DEFAULT_REDIRECT_URIS }: OAuthServerOptions = {}): Promise<OAuthServer> {
  const registered = new Set(redirectUris);
  const seen: SeenRequest[] = [];
  const codes = new Map<string, CodeGrant>();
  const accessTokens = new Map<string, Grant & { expiresAt: number }>();
  const refreshTokens = new Map<string, Grant>();

  function issue(res: ServerResponse, grant: Grant, lifetime: number, withRefresh: boolean) {
    const accessToken = random(24);
    accessTokens.set(accessToken, { ...grant, expiresAt: Date.now() + lifetime * 1000 });
    const answer: Record<string, unknown> = { access_token: accessToken, token_type: "Bearer", expires_in: lifetime };
    if (withRefresh) {
      const refreshToken = random(24);
      refreshTokens.set(refreshToken, grant);
      answer["refresh_token"] = refreshToken;
    }
    if (grant.scope) answer["scope"] = grant.scope;
    json(res, 200, answer);
  }

  function authorize(url: URL, res: ServerResponse) {
    const q = url.searchParams;
    const client = CLIENTS.find((c) => c.id === q.get("client_id"));
    const redirectUri = q.get("redirect_uri");
    // An unknown client or redirect URI is told to the user, never sent anywhere: a code sent to
    // a page of someone else's choosing is theirs.
    if (!client || !redirectUri) return text(res, 400, "Unknown client or no redirect_uri.");
    if (!registered.has(redirectUri)) return text(res, 400, "This redirect_uri is not registered.");
    const back = (params: Record<string, string>) => {
      const target = new URL(redirectUri);
      for (const [name, value] of Object.entries(params)) target.searchParams.set(name, value);
      const state = q.get("state");
      if (state !== null) target.searchParams.set("state", state);
      res.writeHead(302, { Location: target.toString() });
      res.end();
    };
    const challenge = q.get("code_challenge");
    if (q.get("response_type") !== "code") return back({ error: "unsupported_response_type", error_description: "Only code." });
    if (challenge !== null && q.get("code_challenge_method") !== "S256") {
      return back({ error: "invalid_request", error_description: "Only the S256 challenge method is accepted." });
    }
    if (client.secret === null && challenge === null) {
      return back({ error: "invalid_request", error_description: "Public clients must use PKCE." });
    }
    const scope = q.get("scope") ?? "";
    if (scope.split(" ").includes("deny")) return back({ error: "access_denied", error_description: "The user said no." });
    const code = random(18);
    codes.set(code, { clientId: client.id, user: q.get("login_as") ?? "ada", scope, redirectUri, challenge, expiresAt: Date.now() + CODE_LIFETIME_MS });
    back({ code });
  }

  function token(req: IncomingMessage, url: URL, form: URLSearchParams, res: ServerResponse) {
    if (!(req.headers["content-type"] ?? "").startsWith("application/x-www-form-urlencoded")) {
      return oauthError(res, 400, "invalid_request", "The body must be form-encoded.");
    }
    const lifetime = Number(url.searchParams.get("expires_in") ?? DEFAULT_TOKEN_SECONDS);
    const credentials = clientCredentials(req, form);
    if (credentials === "both") return oauthError(res, 400, "invalid_request", "Use one client authentication method.");
    const client = credentials && CLIENTS.find((c) => c.id === credentials.id);
    const authenticated =
      client && (client.secret === null ? !credentials.secret : credentials.secret !== null && sameText(credentials.secret, client.secret));
    if (!client || !authenticated) {
      return oauthError(res, 401, "invalid_client", "Client authentication failed.", { "WWW-Authenticate": 'Basic realm="token"' });
    }
    const scope = form.get("scope") ?? "";
    switch (form.get("grant_type")) {
      case "authorization_code": {
        const code = form.get("code") ?? "";
        const grant = codes.get(code);
        codes.delete(code);
        if (!grant || grant.clientId !== client.id || grant.expiresAt < Date.now()) {
          return oauthError(res, 400, "invalid_grant", "The code is unknown, used or expired.");
        }
        if (form.get("redirect_uri") !== grant.redirectUri) return oauthError(res, 400, "invalid_grant", "redirect_uri differs.");
        if (grant.challenge !== null) {
          const verifier = form.get("code_verifier");
          if (!verifier || !sameText(s256(verifier), grant.challenge)) {
            return oauthError(res, 400, "invalid_grant", "PKCE verification failed.");
          }
        }
        return issue(res, { clientId: client.id, user: grant.user, scope: grant.scope }, lifetime, true);
      }
      case "client_credentials":
        if (client.secret === null) return oauthError(res, 400, "unauthorized_client", "Public clients have no credentials.");
        return issue(res, { clientId: client.id, user: null, scope }, lifetime, false);
      case "password": {
        const user = form.get("username") ?? "";
        const password = USERS[user];
        if (password === undefined || !sameText(form.get("password") ?? "", password)) {
          return oauthError(res, 400, "invalid_grant", "Wrong user name or password.");
        }
        return issue(res, { clientId: client.id, user, scope }, lifetime, true);
      }
      case "refresh_token": {
        const old = form.get("refresh_token") ?? "";
        const grant = refreshTokens.get(old);
        if (!grant || grant.clientId !== client.id) return oauthError(res, 400, "invalid_grant", "The refresh token is not valid.");
        refreshTokens.delete(old);
        return issue(res, grant, lifetime, true);
      }
      default:
        return oauthError(res, 400, "unsupported_grant_type", `Unknown grant_type ${form.get("grant_type") ?? "(none)"}.`);
    }
  }

  function resource(req: IncomingMessage, res: ServerResponse) {
    const bearer = /^Bearer\s+(\S+)$/.exec(req.headers.authorization ?? "");
    const grant = bearer && accessTokens.get(bearer[1]!);
    if (!grant || grant.expiresAt < Date.now()) {
      return json(res, 401, { error: "invalid_token" }, { "WWW-Authenticate": 'Bearer error="invalid_token"' });
    }
    json(res, 200, { user: grant.user, client: grant.clientId, scope: grant.scope });
  }

  const odd: Record<string, (res: ServerResponse) => void> = {
    "/odd/form": (res) => {
      res.writeHead(200, { "Content-Type": "application/x-www-form-urlencoded" });
      res.end(`access_token=${random(12)}&token_type=bearer&expires_in=3600&scope=read+write`);
    },
    "/odd/text-error": (res) => {
      res.writeHead(400, { "Content-Type": "text/plain" });
      res.end(`  Bad request: ${"x".repeat(600)}  `);
    },
    "/odd/error-200": (res) => json(res, 200, { error: "invalid_grant", error_description: "The grant has expired." }),
    "/odd/redirect": (res) => {
      res.writeHead(302, { Location: "/token" });
      res.end();
    },
    "/odd/expires-text": (res) => json(res, 200, { access_token: random(12), token_type: "bearer", expires_in: "3600" }),
    "/odd/no-token": (res) => json(res, 200, { token_type: "Bearer" }),
  };

  const server = createServer(async (req, res) => {
    // The authorization endpoint approves at once: no other site may show it in a frame.
    for (const [name, value] of Object.entries(UNFRAMED)) res.setHeader(name, value);
    const { port: own } = server.address() as AddressInfo;
    if (!isOwnHost(req.headers.host, own)) return text(res, 403, `This server answers only at http://localhost:${own}`);
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const body = req.method === "POST" ? await readBody(req) : "";
    const form = new URLSearchParams(body);
    if (url.pathname !== "/seen") {
      const headers = Object.fromEntries(Object.entries(req.headers).map(([name, value]) => [name, String(value)]));
      seen.push({ method: req.method ?? "", path: url.pathname + url.search, headers, form: Object.fromEntries(form) });
    }
    if (url.pathname === "/authorize" && req.method === "GET") return authorize(url, res);
    if (url.pathname === "/token" && req.method === "POST") return token(req, url, form, res);
    if (url.pathname === "/revoke" && req.method === "POST") {
      refreshTokens.delete(form.get("token") ?? "");
      accessTokens.delete(form.get("token") ?? "");
      res.writeHead(200);
      return res.end();
    }
    if (url.pathname === "/resource") return resource(req, res);
    if (url.pathname === "/seen") return json(res, 200, seen);
    const answer = odd[url.pathname];
    if (answer && req.method === "POST") return answer(res);
    text(res, 404, "Not found");
  });

  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const { port: bound } = server.address() as AddressInfo;
      resolve({
        url: `http://127.0.0.1:${bound}`,
        seen,
        close: () =>
          new Promise<void>((done) => {
            server.close(() => done());
            server.closeAllConnections();
          }),
      });
    });
  });
}
