// @vitest-environment jsdom
// OAuth 2.0 configurations written with variables, through the editors as the workbench renders
// them and the send as a tab makes it: the variables are the ones the program itself resolves
// (active environment, collection, globals), against the test authorization server on loopback.
import "@testing-library/jest-dom/vitest";
import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { OAuth2Config } from "../../shared/records/authConfig";
import { parsePayload } from "../../shared/records/payloadSchemas";
import type { VariableRow } from "../../shared/records/rows";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { ContainerEditor } from "../container/ContainerEditor";
import { WorkbenchContext, type WorkbenchContextValue } from "../context";
import { environmentActions } from "../environments";
import { flowSettled, recordingHost, resetOAuth2ForTests } from "../../request/auth.testkit";
import { harnessNote, harnessSend, haveHarness } from "../../request/hostHarness.testkit";
import { handleOAuth2DeepLink, useOAuth2FlowStore } from "../../request/oauth2Flow";
import { CONFIDENTIAL, startOAuthServer, type OAuthServer } from "../../request/oauthServer.testkit";
import { sendTabRequest } from "../send";
import { ME, WS, harnessBridge, resetSendTests, signIn, startLoopbackServer, testWorkspace, type LoopbackServer } from "../send/send.testkit";
import { RequestEditor } from "./RequestEditor";
import { allowWidgetLists, renderWithHost } from "./testkit";

let oauth: OAuthServer;
let api: LoopbackServer;
beforeAll(async () => {
  allowWidgetLists();
  if (!haveHarness) return;
  [oauth, api] = await Promise.all([startOAuthServer(), startLoopbackServer()]);
}, 30_000);
afterAll(() => Promise.all([oauth?.stop(), api?.stop()]));
beforeEach(async () => {
  await resetSendTests();
  signIn();
});
afterEach(async () => {
  cleanup();
  await resetOAuth2ForTests();
});

const variable = (key: string, value: string): VariableRow => ({ id: `v-${key}`, key, value, description: "", enabled: true, secret: false });

/** Everything of the configuration comes from variables. */
const configured = (fields: Partial<OAuth2Config> = {}) => ({
  type: "oauth2",
  authUrl: "{{authUrl}}",
  accessTokenUrl: "{{tokenUrl}}",
  clientId: "{{clientId}}",
  clientSecret: "{{clientSecret}}",
  scope: "{{scope}}",
  callbackUrl: "velloran://oauth2/callback",
  ...fields,
});

/**
 * A collection whose variables hold the client secret, two environments that differ in the
 * client id, the first active, and the scope among the globals.
 */
async function workspace(collectionAuth: Record<string, unknown>, requestAuth: Record<string, unknown>) {
  const ws = testWorkspace();
  const { store } = ws;
  const collection = store.createCollection("API");
  store.updatePayload(collection.id, parsePayload("collection", { name: "API", auth: collectionAuth, variables: [variable("clientSecret", CONFIDENTIAL.clientSecret)] }));
  const request = store.createRequest(collection.id, { name: "Me", url: `${api.url}/me`, auth: requestAuth });
  const environment = (name: string, clientId: string) =>
    store.createItem("environment", null, {
      schemaVersion: 1,
      name,
      variables: [variable("authUrl", `${oauth.url}/authorize`), variable("tokenUrl", `${oauth.url}/token`), variable("clientId", clientId)],
    })!;
  const main = environment("Main", CONFIDENTIAL.clientId);
  const other = environment("Other", "someone-else");
  environmentActions.setActive(main.id);
  await environmentActions.saveGlobals([variable("scope", "read")]);
  return { ...ws, collectionId: collection.id, requestId: request.id, main: main.id, other: other.id };
}

function renderInWorkbench(store: WorkspaceStore, editor: React.ReactNode) {
  const context = { store, userId: ME, canEditItems: true, canManageWorkspace: false, appVersion: "1.0.0", workspace: { id: WS }, workspaces: [], openSettings: () => undefined };
  return renderWithHost(<WorkbenchContext.Provider value={context as unknown as WorkbenchContextValue}>{editor}</WorkbenchContext.Provider>);
}

const lastTokenRequest = async () => (await oauth.seen()).filter((r) => r.method === "POST").at(-1)!;

describe.skipIf(!haveHarness)(`OAuth 2.0 configurations with variables${harnessNote}`, () => {
  it("gets a token from the request editor with the variables substituted; the token in use follows the environment", async () => {
    const { opened } = recordingHost(harnessSend);
    const { store, requestId, other, main } = await workspace({ type: "none" }, configured({ grantType: "authorization_code" }));
    const { user } = renderInWorkbench(store, <RequestEditor itemId={requestId} />);
    await user.click(screen.getByTestId("request-tab-auth"));
    await user.click(screen.getByTestId("auth-oauth2-get-token"));

    await waitFor(() => expect(opened).toHaveLength(1));
    const authUrl = new URL(opened[0]!);
    expect(`${authUrl.origin}${authUrl.pathname}`).toBe(`${oauth.url}/authorize`);
    expect(Object.fromEntries(authUrl.searchParams)).toMatchObject({ client_id: CONFIDENTIAL.clientId, scope: "read" });
    const link = await oauth.approve(opened[0]!);
    act(() => void handleOAuth2DeepLink(link));
    await flowSettled();
    expect(useOAuth2FlowStore.getState()).toMatchObject({ status: "done", error: null });
    const sent = await lastTokenRequest();
    const formEncoded = (text: string) => encodeURIComponent(text).replace(/%20/g, "+");
    expect(sent.headers.authorization).toBe(`Basic ${btoa(`${formEncoded(CONFIDENTIAL.clientId)}:${formEncoded(CONFIDENTIAL.clientSecret)}`)}`);
    expect(sent.form).toMatchObject({ grant_type: "authorization_code" });

    await waitFor(() => expect(screen.getByTestId("auth-oauth2-current")).toHaveTextContent("Bearer"));
    act(() => environmentActions.setActive(other));
    await waitFor(() => expect(screen.queryByTestId("auth-oauth2-current")).toBeNull());
    act(() => environmentActions.setActive(main));
    await waitFor(() => expect(screen.getByTestId("auth-oauth2-current")).toBeInTheDocument());
  });

  it("gets a token from the collection editor that an inheriting request then sends", async () => {
    const { opened, sent } = recordingHost(harnessSend);
    const { store, collectionId, requestId } = await workspace(configured({ grantType: "client_credentials" }), { type: "inherit" });
    const { user } = renderInWorkbench(store, <ContainerEditor itemId={collectionId} />);
    await user.click(screen.getByTestId("container-tab-auth"));
    await user.click(screen.getByTestId("auth-oauth2-get-token"));
    await flowSettled();
    expect(useOAuth2FlowStore.getState()).toMatchObject({ status: "done", error: null });
    expect(opened).toEqual([]);
    expect(sent.map((spec) => spec.url)).toEqual([`${oauth.url}/token`]);
    expect((await lastTokenRequest()).form).toMatchObject({ grant_type: "client_credentials", scope: "read" });

    const token = useOAuth2FlowStore.getState().token!.accessToken;
    await sendTabRequest(harnessBridge().bridge, store, requestId, "1");
    expect(api.seen.at(-1)?.headers.authorization).toBe(`Bearer ${token}`);
  });
});
