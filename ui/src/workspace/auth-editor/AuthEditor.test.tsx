// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { defaultAuth, type AuthConfig } from "../../shared/records/authConfig";
import { BASE_URL, USER_ID, WS, authSource, flowSettled, oauth2, recordingHost, resetOAuth2ForTests, syncItem } from "../../request/auth.testkit";
import { resolveAuth, type AuthSource } from "../../request/authChain";
import { harnessNote, harnessSend, haveHarness } from "../../request/hostHarness.testkit";
import { oauth2ConfigFor, oauth2ConfigHash } from "../../request/oauth2Config";
import { handleOAuth2Callback, useOAuth2FlowStore } from "../../request/oauth2Flow";
import type { OAuth2Token } from "../../request/oauth2Token";
import { oauth2TokenActions } from "../../request/oauth2TokenStore";
import { CONFIDENTIAL, PUBLIC_CLIENT_ID, startOAuthServer, type OAuthServer } from "../../request/oauthServer.testkit";
import { TooltipProvider } from "../../shared/ui/Tooltip";
import { AuthEditor, tokenExpiryText } from "./index";

// The select lists of the widget library ask the element for pointer capture and scrolling,
// which jsdom does not have.
beforeAll(() => {
  Object.assign(Element.prototype, {
    hasPointerCapture: () => false,
    releasePointerCapture: () => undefined,
    scrollIntoView: () => undefined,
  });
});
afterEach(async () => {
  cleanup();
  await resetOAuth2ForTests();
});

const COLLECTION = "0190a000-0000-7000-8000-000000000c01";
const FOLDER = "0190a000-0000-7000-8000-000000000f01";
const REQUEST = "0190a000-0000-7000-8000-000000000e01";

function workspace(collectionAuth: unknown) {
  return authSource([
    syncItem(COLLECTION, "collection", null, { name: "Shop API", auth: collectionAuth }),
    syncItem(FOLDER, "folder", COLLECTION, { name: "Orders", auth: { type: "inherit" } }),
    syncItem(REQUEST, "request", FOLDER, { name: "List", auth: { type: "inherit" } }),
  ]);
}

/** The editor over its own state, as a tab's draft would hold it; answers every record handed out. */
function renderEditor(initial: AuthConfig, options: { source?: AuthSource; itemId?: string; allowInherit?: boolean; readOnly?: boolean } = {}) {
  const source = options.source ?? workspace({ type: "none" });
  const itemId = options.itemId ?? REQUEST;
  const changes: AuthConfig[] = [];
  const onOpenSource = vi.fn();
  function Harness() {
    const [auth, setAuth] = useState(initial);
    return (
      <AuthEditor
        auth={auth}
        onChange={(next) => {
          changes.push(next);
          setAuth(next);
        }}
        allowInherit={options.allowInherit ?? true}
        resolved={resolveAuth(source, itemId, auth)}
        onOpenSource={onOpenSource}
        readOnly={options.readOnly ?? false}
        itemId={itemId}
        source={source}
        userId={USER_ID}
      />
    );
  }
  render(
    <TooltipProvider>
      <Harness />
    </TooltipProvider>,
  );
  return { changes, onOpenSource, user: userEvent.setup() };
}

const byId = (id: string) => screen.getByTestId(id);
async function choose(user: ReturnType<typeof userEvent.setup>, select: string, option: string) {
  await user.click(byId(select));
  await user.click(await screen.findByTestId(option));
}

describe("authorization types", () => {
  it("replaces the whole record when the type changes: Basic to Bearer and back leaves Basic empty", async () => {
    const { changes, user } = renderEditor({ type: "basic", username: "ada", password: "pw" });
    await user.type(byId("auth-basic-username"), "!");
    await choose(user, "auth-type", "auth-type-bearer");
    await user.type(byId("auth-bearer-token"), "t");
    await choose(user, "auth-type", "auth-type-basic");
    expect(changes).toEqual([
      { type: "basic", username: "ada!", password: "pw" },
      { type: "bearer", token: "" },
      { type: "bearer", token: "t" },
      { type: "basic", username: "", password: "" },
    ]);
    expect(byId("auth-basic-password")).toHaveAttribute("type", "password");
  });

  it("offers inherit only where allowed, in the fixed order", async () => {
    const { user } = renderEditor({ type: "none" }, { allowInherit: false });
    await user.click(byId("auth-type"));
    const options = (await screen.findAllByRole("option")).map((o) => o.getAttribute("data-testid"));
    expect(options).toEqual(["none", "bearer", "basic", "apikey", "digest", "oauth2"].map((t) => `auth-type-${t}`));
  });

  it.each([
    ["a folder under a collection with API key auth", { type: "apikey", key: "k" }, FOLDER, "This request is using API Key from Shop API"],
    ["a request under a collection with no auth, through inheriting folders", { type: "none" }, REQUEST, "This request is using No Auth from Shop API"],
    ["an unsaved draft with no parents", { type: "none" }, "draft:0190a000-0000-7000-8000-000000000d01", "No auth is set on the parent folders or collection."],
  ])("shows for %s what it inherits", async (_name, collectionAuth, itemId, text) => {
    const { onOpenSource, user } = renderEditor(defaultAuth("inherit"), { source: workspace(collectionAuth), itemId });
    expect(byId("auth-inherited")).toHaveTextContent(text);
    if (itemId.startsWith("draft:")) return;
    await user.click(byId("auth-inherited-source"));
    expect(onOpenSource).toHaveBeenCalledWith(COLLECTION);
  });

  it("keeps the Digest advanced values folded until asked", async () => {
    const { changes, user } = renderEditor(defaultAuth("digest"));
    expect(screen.queryByTestId("auth-digest-realm")).toBeNull();
    await user.click(byId("auth-digest-advanced"));
    expect(byId("auth-digest-advanced")).toHaveAttribute("aria-expanded", "true");
    await user.click(byId("auth-digest-disable-retry"));
    await choose(user, "auth-digest-algorithm", "auth-digest-algorithm-SHA-256-sess");
    expect(changes.at(-1)).toMatchObject({ type: "digest", disableRetry: true, algorithm: "SHA-256-sess" });
  });

  it("lets a read-only user pick and fetch tokens but change nothing else", () => {
    recordingHost();
    renderEditor(oauth2({ grantType: "client_credentials" }), { readOnly: true });
    for (const id of ["auth-type", "auth-oauth2-grant", "auth-oauth2-add-to", "auth-oauth2-auto-refresh", "auth-oauth2-client-auth"]) expect(byId(id)).toBeDisabled();
    for (const id of ["auth-oauth2-clientId", "auth-oauth2-accessTokenUrl", "auth-oauth2-clientSecret"]) expect(byId(id)).toHaveAttribute("readonly");
    for (const id of ["auth-oauth2-token", "auth-oauth2-manage", "auth-oauth2-get-token"]) expect(byId(id)).toBeEnabled();
  });
});

describe("token expiry text", () => {
  const NOW = 1_750_000_000_000;
  it.each([
    ["no expiry", undefined, "No expiry"],
    ["expired a second ago", NOW - 1000, "Expired"],
    ["expiring now", NOW, "Expired"],
    ["59 min 20 s left", NOW + 3_560_000, "Expires in 59 min"],
    ["59 min 40 s left (rounds to 60)", NOW + 3_580_000, `Expires ${new Date(NOW + 3_580_000).toLocaleString()}`],
    ["20 s left (no skew here)", NOW + 20_000, "Expires in 0 min"],
  ])("%s", (_name, expiresAt, text) => {
    expect(tokenExpiryText(expiresAt === undefined ? {} : { expiresAt }, NOW)).toBe(text);
  });
});

describe("OAuth 2.0 tokens", () => {
  const config = oauth2({ grantType: "client_credentials", accessTokenUrl: "https://id.example.com/token", clientId: "app", scope: "read" });
  const hashOf = (c: AuthConfig & { type: "oauth2" }) => oauth2ConfigHash(oauth2ConfigFor(workspace({ type: "none" }), REQUEST, c));
  const token = (id: string, fields: Partial<OAuth2Token> = {}): OAuth2Token => ({
    id,
    name: `T ${id}`,
    accessToken: `secret-${id}`,
    tokenType: "Bearer",
    createdAt: Date.now(),
    configHash: hashOf(config),
    ...fields,
  });

  it("follows the configuration's hash: another scope shows no token until one is chosen for it", async () => {
    recordingHost();
    oauth2TokenActions.add(USER_ID, WS, token("a", { refreshToken: "r", expiresAt: Date.now() - 1000 }));
    const { user } = renderEditor(config);
    expect(byId("auth-oauth2-token")).toHaveTextContent("T a (expired)");
    expect(byId("auth-oauth2-current")).toHaveTextContent("Bearer · Expired · can be refreshed");

    await user.type(byId("auth-oauth2-scope"), " write");
    expect(byId("auth-oauth2-token")).toHaveTextContent("No token");
    expect(screen.queryByTestId("auth-oauth2-current")).toBeNull();

    await choose(user, "auth-oauth2-token", "auth-oauth2-token-a");
    expect(oauth2TokenActions.tokenFor(WS, hashOf({ ...config, scope: "read write" }))?.id).toBe("a");
    await choose(user, "auth-oauth2-token", "auth-oauth2-token-none");
    expect(oauth2TokenActions.tokenFor(WS, hashOf({ ...config, scope: "read write" }))).toBeNull();
  });

  it("manages tokens: use, details one at a time, delete at once", async () => {
    recordingHost();
    const { user } = renderEditor(config);
    await user.click(byId("auth-oauth2-manage"));
    expect(byId("oauth2-manage-empty")).toHaveTextContent("No tokens yet. Use “Get New Access Token”.");
    act(() => {
      oauth2TokenActions.add(USER_ID, WS, token("a", { idToken: "id-a" }));
      oauth2TokenActions.add(USER_ID, WS, token("b", { configHash: "other", scope: "s" }));
    });
    const dialog = within(byId("oauth2-manage"));
    expect(dialog.getByTestId("oauth2-token-a")).toHaveTextContent("No expiry · in use");
    expect(dialog.getByTestId("oauth2-token-use-a")).toBeDisabled();
    await user.click(dialog.getByTestId("oauth2-token-use-b"));
    expect(dialog.getByTestId("oauth2-token-b")).toHaveTextContent("· in use");

    await user.click(dialog.getByTestId("oauth2-token-details-a"));
    expect(dialog.getByTestId("oauth2-token-info-a")).toHaveTextContent("Access tokensecret-a");
    expect(dialog.getByTestId("oauth2-token-info-a")).toHaveTextContent("Scope—");
    expect(dialog.getByTestId("oauth2-token-info-a")).toHaveTextContent("ID tokenid-a");
    await user.click(dialog.getByTestId("oauth2-token-details-b"));
    expect(dialog.queryByTestId("oauth2-token-info-a")).toBeNull();
    expect(dialog.getByTestId("oauth2-token-info-b")).toHaveTextContent("Refresh tokenNo");

    await user.click(dialog.getByTestId("oauth2-token-delete-b"));
    expect(dialog.queryByTestId("oauth2-token-b")).toBeNull();
    expect(dialog.getByTestId("oauth2-token-a")).toHaveTextContent("in use");
  });

  it.each([
    ["blank", "", false],
    ["the default", `${BASE_URL}/oauth2/callback `, false],
    ["one of the user's own", "http://localhost:8080/cb", true],
  ])("hints at pasting only with a callback URL of the user's own: %s", (_name, callbackUrl, hint) => {
    recordingHost();
    renderEditor(oauth2({ grantType: "authorization_code", callbackUrl }));
    expect(byId("auth-oauth2-callbackUrl")).toHaveAttribute("placeholder", `${BASE_URL}/oauth2/callback`);
    expect(screen.queryByTestId("auth-oauth2-paste-hint") !== null).toBe(hint);
  });

  it("shows a start that fails in the dialog, and resets the flow when it closes", async () => {
    recordingHost();
    const { user } = renderEditor(oauth2({ grantType: "authorization_code", authUrl: "https://id.example.com/a" }));
    await user.click(byId("auth-oauth2-get-token"));
    expect(await screen.findByTestId("oauth2-error")).toHaveTextContent("invalid_configClient ID is required.");
    await user.click(byId("oauth2-close"));
    expect(screen.queryByTestId("oauth2-dialog")).toBeNull();
    expect(useOAuth2FlowStore.getState().status).toBe("idle");
  });
});

describe.skipIf(!haveHarness)(`the get-token dialog against the loopback OAuth server${harnessNote}`, () => {
  const CALLBACK = "http://localhost:9/cb";
  let server: OAuthServer;
  beforeAll(async () => {
    server = await startOAuthServer([CALLBACK]);
  }, 30_000);
  afterAll(() => server?.stop());

  const codeConfig = () =>
    oauth2({ grantType: "authorization_code_pkce", authUrl: `${server.url}/authorize`, accessTokenUrl: `${server.url}/token?expires_in=1800`, clientId: PUBLIC_CLIENT_ID, callbackUrl: CALLBACK, tokenName: "Shop" });

  it.each([
    ["the whole callback URL", (url: string) => url],
    ["only its query", (url: string) => url.slice(url.indexOf("?") + 1)],
  ])("completes a code flow with %s pasted", async (_name, pasted) => {
    const { opened } = recordingHost(harnessSend);
    const { user } = renderEditor(codeConfig());
    await user.click(byId("auth-oauth2-get-token"));
    await screen.findByTestId("oauth2-waiting");
    const back = await server.approve(opened[0]!);
    await user.click(byId("oauth2-reopen"));
    expect(opened).toHaveLength(2);
    await user.type(byId("oauth2-paste"), `  ${pasted(back)} `);
    await user.click(byId("oauth2-paste-submit"));
    await act(flowSettled);
    expect(await screen.findByTestId("oauth2-done")).toHaveTextContent(
      "Token received“Shop” (Bearer, expires in 30 min) is now used by this request and any other with the same settings.",
    );
    expect(byId("oauth2-close")).toHaveTextContent("Use token");
    await user.click(byId("oauth2-close"));
    expect(byId("auth-oauth2-token")).toHaveTextContent("Shop");
  });

  it("drops the token of a flow whose dialog was closed before the browser came back", async () => {
    const { opened } = recordingHost(harnessSend);
    const { user } = renderEditor(codeConfig());
    await user.click(byId("auth-oauth2-get-token"));
    await screen.findByTestId("oauth2-waiting");
    await user.click(byId("dialog-close"));
    expect(handleOAuth2Callback(await server.approve(opened[0]!))).toBe(false);
    await act(flowSettled);
    expect(oauth2TokenActions.list(WS)).toEqual([]);
    expect(byId("auth-oauth2-token")).toHaveTextContent("No token");
  });

  it("gets a client-credentials token straight away", async () => {
    recordingHost(harnessSend);
    const { user } = renderEditor(oauth2({ grantType: "client_credentials", accessTokenUrl: `${server.url}/token?expires_in=20`, ...CONFIDENTIAL }));
    await user.click(byId("auth-oauth2-get-token"));
    expect(await screen.findByTestId("oauth2-done")).toHaveTextContent("(Bearer, expires in 0 min)");
  });
});
