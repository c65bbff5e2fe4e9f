import { z } from "zod";
import { boundedText, unitText } from "./fields";
import {
  API_KEY_PLACES,
  DIGEST_ALGORITHMS,
  OAUTH2_CLIENT_AUTHENTICATIONS,
  OAUTH2_GRANT_TYPES,
  OAUTH2_TOKEN_PLACES,
  type AuthType,
} from "./enums";

const authText = boundedText(10_000);

export const InheritAuthSchema = z.object({ type: z.literal("inherit") });
export const NoAuthSchema = z.object({ type: z.literal("none") });

export const BearerAuthSchema = z.object({ type: z.literal("bearer"), token: authText });
export type BearerAuth = z.output<typeof BearerAuthSchema>;

export const BasicAuthSchema = z.object({ type: z.literal("basic"), username: authText, password: authText });
export type BasicAuth = z.output<typeof BasicAuthSchema>;

export const ApiKeyAuthSchema = z.object({
  type: z.literal("apikey"),
  key: authText,
  value: authText,
  in: z.enum(API_KEY_PLACES).default("header"),
});
export type ApiKeyAuth = z.output<typeof ApiKeyAuthSchema>;

export const DigestAuthSchema = z.object({
  type: z.literal("digest"),
  username: authText,
  password: authText,
  realm: authText,
  nonce: authText,
  algorithm: z.enum(DIGEST_ALGORITHMS).default("MD5"),
  qop: authText,
  nc: authText,
  cnonce: authText,
  opaque: authText,
  disableRetry: z.boolean().default(false),
});
export type DigestAuth = z.output<typeof DigestAuthSchema>;

export const OAuth2ConfigSchema = z.object({
  type: z.literal("oauth2"),
  grantType: z.enum(OAUTH2_GRANT_TYPES).default("authorization_code"),
  authUrl: authText,
  accessTokenUrl: authText,
  clientId: authText,
  clientSecret: authText,
  scope: authText,
  username: authText,
  password: authText,
  callbackUrl: authText,
  state: authText,
  clientAuthentication: z.enum(OAUTH2_CLIENT_AUTHENTICATIONS).default("header"),
  headerPrefix: unitText(100).default("Bearer"),
  addTokenTo: z.enum(OAUTH2_TOKEN_PLACES).default("header"),
  tokenName: authText,
  autoRefresh: z.boolean().default(true),
});
export type OAuth2Config = z.output<typeof OAuth2ConfigSchema>;

/** One authorization record, chosen by `type`; fields of the other types are dropped. */
export const AuthConfigSchema = z.discriminatedUnion("type", [
  InheritAuthSchema,
  NoAuthSchema,
  BearerAuthSchema,
  BasicAuthSchema,
  ApiKeyAuthSchema,
  DigestAuthSchema,
  OAuth2ConfigSchema,
]);
export type AuthConfig = z.output<typeof AuthConfigSchema>;

/** The authorization of one type, narrowed. */
export type AuthOf<T extends AuthType> = Extract<AuthConfig, { type: T }>;

/** The record the authorization editor puts in place when the user picks a type. */
export function defaultAuth<T extends AuthType>(type: T): AuthOf<T> {
  return AuthConfigSchema.parse({ type }) as AuthOf<T>;
}
