// @vitest-environment jsdom
// The request editor's preview of what is sent follows everything the send reads, not only the
// request: the variables of the active environment, the collection and the globals, and the
// workspace's OAuth 2.0 tokens, which are read when the workspace opens.
import "@testing-library/jest-dom/vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { parsePayload } from "../../shared/records/payloadSchemas";
import type { VariableRow } from "../../shared/records/rows";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { WorkbenchContext, type WorkbenchContextValue } from "../context";
import { environmentActions } from "../environments";
import { SendingWiring } from "../SendingWiring";
import { oauth2, recordingHost, resetOAuth2ForTests } from "../../request/auth.testkit";
import { oauth2ConfigFor, oauth2ConfigHash } from "../../request/oauth2Config";
import { oauth2TokenActions, resetOAuth2Tokens } from "../../request/oauth2TokenStore";
import { itemAuthSource } from "../send";
import { ME, WS, resetSendTests, testWorkspace } from "../send/send.testkit";
import { RequestEditor } from "./RequestEditor";
import { allowWidgetLists, renderWithHost } from "./testkit";

beforeAll(allowWidgetLists);
beforeEach(() => resetSendTests());
afterEach(async () => {
  cleanup();
  await resetOAuth2ForTests();
});

const variable = (key: string, value: string): VariableRow => ({ id: `v-${key}`, key, value, description: "", enabled: true, secret: false });

function renderWorkbench(store: WorkspaceStore, itemId: string) {
  const context = { store, userId: ME, canEditItems: true, canManageWorkspace: false, appVersion: "1.0.0", workspace: { id: WS }, workspaces: [], openSettings: () => undefined };
  return renderWithHost(
    <WorkbenchContext.Provider value={context as unknown as WorkbenchContextValue}>
      <SendingWiring store={store} mayEdit userId={ME} workspaceId={WS} appVersion="1.0.0" />
      <RequestEditor itemId={itemId} />
    </WorkbenchContext.Provider>,
  );
}

/** A row of the hidden headers' table, opened when it is closed. */
function hiddenHeader(name: string): HTMLElement {
  if (!screen.queryByTestId("headers-hidden")) fireEvent.click(screen.getByTestId("headers-hidden-toggle"));
  return screen.getByTestId(`headers-hidden-${name}`);
}

describe("the header preview", () => {
  it("follows the environment, the collection's variables and the globals", async () => {
    const { store } = testWorkspace();
    const collection = store.createCollection("API");
    store.updatePayload(collection.id, parsePayload("collection", { name: "API", variables: [variable("scheme", "Bearer")] }));
    const request = store.createRequest(collection.id, {
      name: "Me",
      url: "http://127.0.0.1:9/me",
      auth: { type: "apikey", key: "Authorization", value: "{{scheme}} {{token}}{{suffix}}", in: "header" },
    });
    const environment = (token: string) => store.createItem("environment", null, { schemaVersion: 1, name: token, variables: [variable("token", token)] })!;
    const [one, two] = [environment("one"), environment("two")];
    act(() => environmentActions.setActive(one.id));
    const { user } = renderWorkbench(store, request.id);
    await user.click(screen.getByTestId("request-tab-headers"));
    await waitFor(() => expect(hiddenHeader("authorization")).toHaveTextContent("Bearer one"));

    act(() => environmentActions.setActive(two.id));
    await waitFor(() => expect(hiddenHeader("authorization")).toHaveTextContent("Bearer two"));
    act(() => store.updatePayload(collection.id, parsePayload("collection", { name: "API", variables: [variable("scheme", "Token")] })));
    await waitFor(() => expect(hiddenHeader("authorization")).toHaveTextContent("Token two"));
    await act(() => environmentActions.saveGlobals([variable("suffix", "!")]));
    await waitFor(() => expect(hiddenHeader("authorization")).toHaveTextContent("Token two!"));
  });

  it("carries the OAuth 2.0 token stored on the device from the start, and a new one as soon as it is there", async () => {
    recordingHost();
    const { store } = testWorkspace();
    const config = oauth2({ grantType: "client_credentials", accessTokenUrl: "http://127.0.0.1:9/token", clientId: "app" });
    const request = store.createRequest(store.createCollection("API").id, { name: "Me", url: "http://127.0.0.1:9/me", auth: config });
    const configHash = oauth2ConfigHash(oauth2ConfigFor(itemAuthSource(store), request.id, config));
    const token = (id: string, accessToken: string, createdAt: number) => ({ id, name: id, accessToken, tokenType: "Bearer", createdAt, configHash });
    // Stored in an earlier run of the program; this one has not read it yet.
    oauth2TokenActions.add(ME, WS, token("t1", "stored-token", 1));
    await oauth2TokenActions.flush();
    resetOAuth2Tokens();

    const { user } = renderWorkbench(store, request.id);
    await user.click(screen.getByTestId("request-tab-headers"));
    await waitFor(() => expect(hiddenHeader("authorization")).toHaveTextContent("Bearer stored-token"));
    act(() => oauth2TokenActions.add(ME, WS, token("t2", "newer-token", 2)));
    await waitFor(() => expect(hiddenHeader("authorization")).toHaveTextContent("Bearer newer-token"));
  });
});
