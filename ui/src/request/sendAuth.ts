// What a Send hands the spec builder: the effective authorization and its OAuth 2.0 access token.
import type { AuthConfig, OAuth2Config } from "../shared/records/authConfig";
import { resolveAuth, type AuthSource } from "./authChain";
import { oauth2ConfigFor, oauth2ConfigHash } from "./oauth2Config";
import { refreshOAuth2TokenIfNeeded } from "./oauth2Flow";
import { oauth2TokenActions } from "./oauth2TokenStore";
import type { SpecBuildOptions } from "./requestSpec";

export type SendAuth = Required<Pick<SpecBuildOptions, "auth">> & Pick<SpecBuildOptions, "oauth2Token">;

/**
 * A request's authorization, resolved once for a send or a preview: the effective one (its own or
 * inherited) and, for OAuth 2.0, the configuration with the item's variables and the hash its
 * tokens are kept under. The refresh, the spec and the history entry all read this one value.
 */
export interface ResolvedAuth {
  workspaceId: string;
  auth: AuthConfig;
  oauth2: { config: OAuth2Config; hash: string } | null;
}

export function resolveSendAuth(source: AuthSource, itemId: string, auth: AuthConfig): ResolvedAuth {
  const effective = resolveAuth(source, itemId, auth).auth;
  const config = effective.type === "oauth2" ? oauth2ConfigFor(source, itemId, effective) : null;
  return { workspaceId: source.workspaceId, auth: effective, oauth2: config && { config, hash: oauth2ConfigHash(config) } };
}

/** For building without sending (the header preview): the stored token, nothing refreshed. */
export function authForSpec(resolved: ResolvedAuth): SendAuth {
  const token = resolved.oauth2 && oauth2TokenActions.tokenFor(resolved.workspaceId, resolved.oauth2.hash);
  return { auth: resolved.auth, ...(token ? { oauth2Token: token.accessToken } : {}) };
}

/**
 * Before a Send: for a signed-in user the workspace's stored tokens are read (once) and an
 * expired token is refreshed first (a failed refresh is logged and the old token goes out).
 * Answered at once when there is nothing to wait for, so the request can leave in the same turn.
 */
export function authForSend(resolved: ResolvedAuth, userId: string | null): SendAuth | Promise<SendAuth> {
  if (userId === null) return authForSpec(resolved);
  if (!oauth2TokenActions.isLoaded(userId, resolved.workspaceId)) {
    return oauth2TokenActions.load(userId, resolved.workspaceId).then(() => authForSend(resolved, userId));
  }
  const { auth, oauth2 } = resolved;
  const refresh = auth.type === "oauth2" && oauth2 && auth.autoRefresh ? refreshOAuth2TokenIfNeeded(resolved.workspaceId, oauth2.config, oauth2.hash, userId) : null;
  return refresh ? refresh.then(() => authForSpec(resolved)) : authForSpec(resolved);
}
