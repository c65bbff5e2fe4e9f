// Test helpers for authorization: a small workspace of items as the authorization routines read
// it, and the OAuth 2.0 host parts recorded instead of reaching the service container.
import { memoryUserValues } from "../sync/userValues.testkit";
import type { HttpRequestSpec, HttpSendResult } from "../shared/http";
import type { OAuth2Config } from "../shared/records/authConfig";
import type { ItemType } from "../shared/records/enums";
import { parsePayload } from "../shared/records/payloadSchemas";
import { createVariableResolver, type ResolverRow } from "./variableResolver";
import type { SyncItem } from "../sync/item";
import type { AuthSource } from "./authChain";
import { configureOAuth2Host, type OAuth2ConsoleEntry, type OAuth2Host } from "./oauth2Host";
import { resetOAuth2State, useOAuth2FlowStore } from "./oauth2Flow";
import { oauth2TokenActions } from "./oauth2TokenStore";

export const WS = "0190a000-0000-7000-8000-0000000000aa";
export const USER_ID = "0190a000-0000-7000-8000-0000000000bb";
export const BASE_URL = "https://service.velloran.test";

export function syncItem(id: string, type: ItemType, parentId: string | null, payload: unknown): SyncItem {
  return {
    id,
    workspaceId: WS,
    type,
    parentId,
    collectionId: null,
    sortKey: "a0",
    version: 1,
    seq: 1,
    deleted: false,
    updatedAt: "2025-01-01T00:00:00.000Z",
    updatedBy: USER_ID,
    payload: payload === null ? null : parsePayload(type, payload),
  };
}

/** A workspace over the given items, with drafts and variables when given. */
export function authSource(items: SyncItem[], extra: { drafts?: Map<string, unknown>; variables?: ResolverRow[] } = {}): AuthSource {
  const byId = new Map(items.map((item) => [item.id, item]));
  const resolver = createVariableResolver({ environment: extra.variables ?? [] });
  return {
    workspaceId: WS,
    get: (id) => {
      const item = byId.get(id);
      return item && !item.deleted ? item : undefined;
    },
    ...(extra.drafts ? { drafts: extra.drafts } : {}),
    variables: () => resolver,
  };
}

export const oauth2 = (fields: Partial<OAuth2Config> = {}): OAuth2Config =>
  parsePayload("request", { auth: { type: "oauth2", ...fields } }).auth as OAuth2Config;

/** The host parts of a test: sends go to `send`, the browser and the console are recorded. */
export function recordingHost(send: (spec: HttpRequestSpec) => Promise<HttpSendResult> = () => Promise.reject(new Error("no send in this test"))) {
  const opened: string[] = [];
  const logged: OAuth2ConsoleEntry[] = [];
  const values = memoryUserValues();
  const sent: HttpRequestSpec[] = [];
  const host: OAuth2Host = {
    send: (spec) => {
      sent.push(spec);
      return send(spec);
    },
    openBrowser: async (url) => void opened.push(url),
    baseUrl: () => BASE_URL,
    values: values.open,
    log: (entry) => void logged.push(entry),
  };
  configureOAuth2Host(host);
  return { opened, logged, rows: values.rows, sent, host };
}

/** Clears the flow and the tokens between tests and puts the service container's host back. */
export function resetOAuth2ForTests(): Promise<void> {
  resetOAuth2State();
  return oauth2TokenActions.flush().then(() => configureOAuth2Host(null));
}

/** Waits until the flow has left "exchanging" (a callback starts its exchange without waiting for it). */
export function flowSettled(): Promise<void> {
  return new Promise((resolve) => {
    let stop = () => {};
    const check = () => {
      if (useOAuth2FlowStore.getState().status === "exchanging") return;
      stop();
      resolve();
    };
    stop = useOAuth2FlowStore.subscribe(check);
    check();
  });
}
