// Only loaded when the web view is driven by automation (the program was started with
// `--automation`): lets end-to-end tests start an OAuth 2.0 flow through the application's own
// routines and read how it went, before the request editor offers it on screen.
import { parsePayload } from "../shared/records/payloadSchemas";
import type { OAuth2Config } from "../shared/records/authConfig";
import { startOAuth2Flow, useOAuth2FlowStore, type OAuth2FlowState } from "./oauth2Flow";
import { oauth2TokenActions } from "./oauth2TokenStore";

interface OAuth2Automation {
  start(fields: Partial<OAuth2Config>, ids: { workspaceId: string; userId: string }): Promise<void>;
  flow(): OAuth2FlowState;
  tokenCount(workspaceId: string): number;
}

declare global {
  interface Window {
    __vlOAuth2?: OAuth2Automation;
  }
}

export function exposeOAuth2Flows(): void {
  window.__vlOAuth2 = {
    start: (fields, { workspaceId, userId }) =>
      startOAuth2Flow({
        store: { workspaceId, get: () => undefined },
        itemId: "automation",
        userId,
        config: parsePayload("request", { auth: { ...fields, type: "oauth2" } }).auth as OAuth2Config,
      }),
    flow: () => useOAuth2FlowStore.getState(),
    tokenCount: (workspaceId) => oauth2TokenActions.list(workspaceId).length,
  };
}
