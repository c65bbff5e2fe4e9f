// OAuth 2.0 configurations: variables substituted, the hash that ties tokens to a configuration,
// and the two requests a flow makes: the authorization URL opened in the browser and the token
// request sent through the host.
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex, utf8ToBytes } from "@noble/hashes/utils.js";
import type { HttpRequestSpec } from "../shared/http";
import type { OAuth2Config } from "../shared/records/authConfig";
import type { OAuth2GrantType } from "../shared/records/enums";
import { EMPTY_RESOLVER } from "./variableResolver";
import { substituteVariables } from "../shared/variables/substitution";
import { encodeUriComponent } from "../shared/variables/uriComponent";
import type { AuthSource } from "./authChain";
import { basicCredentials } from "./requestSpec";

export const GRANT_TYPE_LABELS: Record<OAuth2GrantType, string> = {
  authorization_code: "Authorization Code",
  authorization_code_pkce: "Authorization Code (With PKCE)",
  client_credentials: "Client Credentials",
  password: "Password Credentials",
};

export const isCodeGrant = (grant: OAuth2GrantType) => grant === "authorization_code" || grant === "authorization_code_pkce";

export const AUTH_URL_INVALID = "Auth URL must be a full http(s) URL.";
export const TOKEN_URL_INVALID = "Access Token URL must be a full http(s) URL.";
export const CLIENT_ID_REQUIRED = "Client ID is required.";
export const TOKEN_URL_NOT_PRIVATE =
  "This token request carries a secret, so the Access Token URL must use https (plain http only to this computer: localhost, 127.0.0.1 or [::1]).";

export class OAuth2ConfigError extends Error {
  override name = "OAuth2ConfigError";
}

export type TokenGrant =
  | { kind: "code"; code: string; codeVerifier?: string }
  | { kind: "client_credentials" }
  | { kind: "password" }
  | { kind: "refresh"; refreshToken: string };

const SUBSTITUTED = [
  "authUrl",
  "accessTokenUrl",
  "clientId",
  "clientSecret",
  "scope",
  "username",
  "password",
  "callbackUrl",
  "state",
  "headerPrefix",
  "tokenName",
] as const;

/** The configuration with the item's variables substituted; the choices stay as they are. */
export function oauth2ConfigFor(source: AuthSource, itemId: string, config: OAuth2Config): OAuth2Config {
  const resolver = source.variables?.(itemId) ?? EMPTY_RESOLVER;
  const result = { ...config };
  for (const field of SUBSTITUTED) result[field] = substituteVariables(config[field], resolver);
  return result;
}

/**
 * 32 hexadecimal characters naming what a token was obtained for. The password grant's user
 * name is part of it, so two users of one provider never share a token.
 */
export function oauth2ConfigHash(config: OAuth2Config): string {
  const parts = [config.grantType, config.authUrl.trim(), config.accessTokenUrl.trim(), config.clientId.trim(), config.scope.trim()];
  if (config.grantType === "password") parts.push(config.username);
  return bytesToHex(sha256(utf8ToBytes(JSON.stringify(parts)))).slice(0, 32);
}

export function defaultCallbackUrl(baseUrl: string): string {
  return `${baseUrl.replace(/\/+$/, "")}/oauth2/callback`;
}

export function callbackUrlOf(config: OAuth2Config, baseUrl: string): string {
  return config.callbackUrl.trim() || defaultCallbackUrl(baseUrl);
}

function httpUrl(text: string, message: string): URL {
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    throw new OAuth2ConfigError(message);
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") throw new OAuth2ConfigError(message);
  return url;
}

function isLoopback(url: URL): boolean {
  const host = url.hostname.toLowerCase();
  return host === "localhost" || host.endsWith(".localhost") || host === "[::1]" || /^127(\.\d{1,3}){3}$/.test(host);
}

export function buildAuthorizationUrl(
  config: OAuth2Config,
  options: { state: string; codeChallenge?: string; callbackUrl: string },
): string {
  const url = httpUrl(config.authUrl, AUTH_URL_INVALID);
  if (config.clientId.trim() === "") throw new OAuth2ConfigError(CLIENT_ID_REQUIRED);
  const query = url.searchParams;
  query.set("response_type", "code");
  query.set("client_id", config.clientId);
  query.set("redirect_uri", options.callbackUrl);
  const scope = config.scope.trim();
  if (scope !== "") query.set("scope", scope);
  query.set("state", options.state);
  if (options.codeChallenge) {
    query.set("code_challenge", options.codeChallenge);
    query.set("code_challenge_method", "S256");
  }
  return url.toString();
}

const formEncode = (text: string) => encodeUriComponent(text).replace(/%20/g, "+");

export function buildTokenRequest(
  config: OAuth2Config,
  grant: TokenGrant,
  options: { requestId: string; timeoutMs: number; verifySsl: boolean; callbackUrl: string },
): HttpRequestSpec {
  const url = httpUrl(config.accessTokenUrl, TOKEN_URL_INVALID);
  const scope = config.scope.trim();
  const fields: [string, string][] = [];
  switch (grant.kind) {
    case "code":
      fields.push(["grant_type", "authorization_code"], ["code", grant.code], ["redirect_uri", options.callbackUrl]);
      if (grant.codeVerifier) fields.push(["code_verifier", grant.codeVerifier]);
      break;
    case "client_credentials":
      fields.push(["grant_type", "client_credentials"]);
      if (scope !== "") fields.push(["scope", scope]);
      break;
    case "password":
      fields.push(["grant_type", "password"], ["username", config.username], ["password", config.password]);
      if (scope !== "") fields.push(["scope", scope]);
      break;
    case "refresh":
      fields.push(["grant_type", "refresh_token"], ["refresh_token", grant.refreshToken]);
      break;
    default: {
      const never: never = grant;
      throw new Error(`Unknown grant ${String(never)}`);
    }
  }
  const carriesSecret = config.clientSecret !== "" || grant.kind === "password" || grant.kind === "refresh";
  if (carriesSecret && url.protocol === "http:" && !isLoopback(url)) throw new OAuth2ConfigError(TOKEN_URL_NOT_PRIVATE);

  const headers = [
    { name: "Accept", value: "application/json" },
    { name: "Content-Type", value: "application/x-www-form-urlencoded" },
  ];
  if (config.clientAuthentication === "header" && config.clientSecret !== "") {
    headers.push({
      name: "Authorization",
      value: `Basic ${basicCredentials(formEncode(config.clientId), formEncode(config.clientSecret))}`,
    });
  } else {
    if (config.clientId !== "") fields.push(["client_id", config.clientId]);
    if (config.clientSecret !== "") fields.push(["client_secret", config.clientSecret]);
  }
  return {
    requestId: options.requestId,
    method: "POST",
    url: url.toString(),
    headers,
    body: { kind: "urlencoded", fields: fields.map(([name, value]) => ({ name, value })) },
    timeoutMs: options.timeoutMs,
    followRedirects: false,
    maxRedirects: 0,
    verifySsl: options.verifySsl,
  };
}
