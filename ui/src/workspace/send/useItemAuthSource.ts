import { useMemo } from "react";
import { useStoreSnapshot } from "../useStoreSnapshot";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { useEnvironmentStore } from "../environments/environmentStore";
import { useTabStore } from "../tabs/tabStore";
import type { AuthSource } from "../../request/authChain";
import { useOAuth2TokenStore } from "../../request/oauth2TokenStore";
import { itemAuthSource } from "./sendTabRequest";

/**
 * `itemAuthSource` for an editor: made anew whenever anything it reads changes (the items, the
 * open drafts, the active environment, the globals, the workspace's OAuth 2.0 tokens), so what
 * is worked out from it (the token in use, the header preview) follows.
 */
export function useItemAuthSource(store: WorkspaceStore): AuthSource {
  const { items } = useStoreSnapshot(store);
  const drafts = useTabStore((s) => s.drafts);
  const activeEnvId = useEnvironmentStore((s) => s.activeEnvId);
  const globals = useEnvironmentStore((s) => s.globals);
  const tokens = useOAuth2TokenStore((s) => s.workspaces[store.workspaceId]);
  // Each of these is a new value on every change, which is what makes the source new.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => itemAuthSource(store), [store, items, drafts, activeEnvId, globals, tokens]);
}
