// What a Send hands the spec builder: the effective authorization and its OAuth 2.0 access token.
import type { AuthConfig } from "../shared/records/authConfig";
import { resolveAuth, type AuthSource } from "./authChain";
import { oauth2TokenForRequest, refreshOAuth2TokenIfNeeded } from "./oauth2Flow";
import { oauth2TokenActions } from "./oauth2TokenStore";
import type { SpecBuildOptions } from "./requestSpec";

export type SendAuth = Required<Pick<SpecBuildOptions, "auth">> & Pick<SpecBuildOptions, "oauth2Token">;

/** For building without sending (the header preview): nothing is refreshed. */
export function authForSpec(source: AuthSource, itemId: string, auth: AuthConfig): SendAuth {
  const token = oauth2TokenForRequest(source, itemId, auth);
  return { auth: resolveAuth(source, itemId, auth).auth, ...(token ? { oauth2Token: token.accessToken } : {}) };
}

/**
 * Before a Send: for a signed-in user the workspace's stored tokens are read (once) and an
 * expired token is refreshed first (a failed refresh is logged and the old token goes out).
 * Answered at once when there is nothing to wait for, so the request can leave in the same turn.
 */
export function authForSend(source: AuthSource, itemId: string, auth: AuthConfig, userId: string | null): SendAuth | Promise<SendAuth> {
  if (userId === null) return authForSpec(source, itemId, auth);
  if (!oauth2TokenActions.isLoaded(userId, source.workspaceId)) {
    return oauth2TokenActions.load(userId, source.workspaceId).then(() => authForSend(source, itemId, auth, userId));
  }
  const refresh = refreshOAuth2TokenIfNeeded(source, itemId, auth, userId);
  return refresh ? refresh.then(() => authForSpec(source, itemId, auth)) : authForSpec(source, itemId, auth);
}
