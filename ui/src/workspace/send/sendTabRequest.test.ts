// Sending from a tab against a real loopback server, every request through the host's own
// transport, with the real script runner and a real workspace store.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { parsePayload } from "../../shared/records/payloadSchemas";
import type { RequestPayload } from "../../shared/records/requestPayload";
import type { VariableRow } from "../../shared/records/rows";
import { useSettingsStore } from "../../shared/settings/settings";
import { useConsoleStore, type ConsoleEntry } from "../console/consoleStore";
import { configureHistoryRows, useHistoryStore, historyActions } from "../history/historyStore";
import { runClosingWork } from "../../platform/beforeClose";
import { historyEntryToRequest } from "../history/historyRoutines";
import { openHistoryEntry } from "../history/openEntry";
import { resolveAuth } from "../../request/authChain";
import { resetOAuth2ForTests, recordingHost } from "../../request/auth.testkit";
import { harnessNote, harnessSend, haveHarness } from "../../request/hostHarness.testkit";
import { oauth2ConfigHash } from "../../request/oauth2Config";
import { oauth2TokenActions } from "../../request/oauth2TokenStore";
import type { HistoryRequest } from "./historyRecord";
import { getResponseState, moveResponseState } from "./responseStore";
import { cancelRequest, sandboxSend, sendTabRequest } from "./sendTabRequest";
import { ME, WS, harnessBridge, resetSendTests, signIn, startLoopbackServer, testWorkspace, type LoopbackServer } from "./send.testkit";
import { configureSendSources, sendSources } from "./sources";
import { environmentActions } from "../environments";
import { startDevService, uniqueEmail } from "../../shared/api/devService.testkit";

// Counts how often a send works out the effective authorization.
vi.mock("../../request/authChain", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../request/authChain")>();
  return { ...actual, resolveAuth: vi.fn(actual.resolveAuth) };
});

let server: LoopbackServer;
beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server?.stop());
beforeEach(async () => {
  server.seen.length = 0;
  await resetSendTests();
});
afterEach(() => resetOAuth2ForTests());

/** Fields of a request as a test writes them; the payload schema fills in the rest. */
type Fields = Record<string, unknown>;

const variable = (key: string, value: string): VariableRow => ({ id: `v-${key}`, key, value, description: "", enabled: true, secret: false });

/** A collection with a request in it, sent from the request's tab. */
function workspaceWithRequest(request: Fields, collection: Fields = {}) {
  const ws = testWorkspace();
  const col = ws.store.createCollection("API");
  ws.store.updatePayload(col.id, parsePayload("collection", { name: "API", ...collection }));
  const item = ws.store.createRequest(col.id, { name: "Get it", ...request });
  return { ...ws, collectionId: col.id, tabId: item.id };
}

/** A draft tab holding the request. */
function draftTab(request: Record<string, unknown>) {
  const ws = testWorkspace();
  const tabId = sendSources().openDraft(ME, WS, parsePayload("request", request))!;
  return { ...ws, tabId };
}

function done(tabId: string) {
  const state = getResponseState(tabId);
  if (state?.status !== "done") throw new Error(`tab ${tabId} is ${state?.status ?? "empty"}`);
  return state;
}

const consoleKinds = () => useConsoleStore.getState().items.map((e) => (e.kind === "request" ? `request ${e.status ?? e.error}` : `${e.kind} ${e.text}`));

describe.skipIf(!haveHarness)(`sending from a tab${harnessNote}`, () => {
  it.each([
    {
      name: "a response",
      request: () => ({ url: `${server.url}/json` }),
      result: { ok: true },
      history: 1,
      console: ["request 200"],
    },
    {
      name: "a pre-request script error",
      request: () => ({ url: `${server.url}/json`, scripts: { preRequest: "console.log('before'); throw new Error('no token')" } }),
      result: { ok: false, error: { kind: "other", message: "no token" } },
      scriptError: { phase: "pre", message: "no token", scriptName: "Get it" },
      history: 0,
      console: ["log before", "error no token"],
    },
    {
      name: "a build error",
      request: () => ({ url: "" }),
      result: { ok: false, error: { kind: "invalid_url", message: "URL is empty" } },
      history: 0,
      console: [],
    },
    {
      name: "a transport error",
      request: () => ({ url: "http://127.0.0.1:9/refused" }),
      result: { ok: false, error: { kind: "connect" } },
      history: 1,
      console: [expect.stringMatching(/^request /)],
    },
    {
      name: "a post-response script error",
      request: () => ({ url: `${server.url}/json`, scripts: { postResponse: "vl.test('ok', () => vl.expect(vl.response.code).to.equal(200)); throw new Error('late')" } }),
      result: { ok: true },
      scriptError: { phase: "post", message: "late", scriptName: "Get it" },
      tests: [{ name: "ok", passed: true }],
      history: 1,
      console: ["request 200", "error late"],
    },
  ])("$name", async ({ request, result, scriptError, tests, history, console }) => {
    signIn();
    const { store, local, tabId } = workspaceWithRequest(request());
    await historyActions.load(ME, WS);
    const { bridge } = harnessBridge();
    await sendTabRequest(bridge, store, tabId, "1.2.3");
    const state = done(tabId);
    expect(state.result).toMatchObject(result);
    expect(state.scripts?.error).toEqual(scriptError);
    if (tests) expect(state.scripts?.tests).toEqual(tests);
    expect(consoleKinds()).toEqual(console);
    await historyActions.load(ME, WS);
    expect(useHistoryStore.getState().entries).toHaveLength(history);
    expect(await local.history.list(WS)).toHaveLength(history);
  });

  it("sends once when Send is pressed twice, the request leaving in the turn of the first press", async () => {
    signIn();
    const { store, tabId } = draftTab({ url: `${server.url}/json` });
    await oauth2TokenActions.load(ME, WS);
    const { bridge, sent } = harnessBridge();
    const first = sendTabRequest(bridge, store, tabId, "1");
    expect(sent).toHaveLength(1);
    await Promise.all([first, sendTabRequest(bridge, store, tabId, "1")]);
    expect(sent).toHaveLength(1);
    expect(server.seen).toHaveLength(1);
    expect(done(tabId).result.ok).toBe(true);
  });

  it("sends nothing when cancelled while the OAuth 2.0 token is refreshed", async () => {
    signIn();
    const token = recordingHost(harnessSend);
    const auth = { type: "oauth2", accessTokenUrl: `${server.url}/token`, clientId: "c", grantType: "client_credentials", autoRefresh: true };
    const { store, tabId } = workspaceWithRequest({ url: `${server.url}/json`, auth });
    const config = (store.get(tabId)!.payload as RequestPayload).auth;
    await oauth2TokenActions.load(ME, WS);
    oauth2TokenActions.add(ME, WS, {
      id: "t1", name: "old", accessToken: "stale", tokenType: "Bearer", refreshToken: "r1", expiresAt: Date.now() - 1000,
      createdAt: Date.now() - 10_000, configHash: oauth2ConfigHash(config as never),
    });
    const { bridge, sent } = harnessBridge();
    const sending = sendTabRequest(bridge, store, tabId, "1");
    while (!server.seen.some((r) => r.url === "/token")) await new Promise((r) => setTimeout(r, 5));
    await cancelRequest(bridge, tabId);
    server.release();
    await sending;
    expect(token.sent.map((s) => s.url)).toEqual([`${server.url}/token`]);
    expect(sent).toEqual([]);
    expect(server.seen.map((r) => r.url)).toEqual(["/token"]);
    expect(getResponseState(tabId)).toBeUndefined();
    expect(useConsoleStore.getState().items).toEqual([]);
  });

  it("works out the authorization once for a send that refreshes an inherited OAuth 2.0 token and records it", async () => {
    signIn();
    recordingHost(harnessSend);
    const auth = { type: "oauth2", accessTokenUrl: `${server.url}/token`, clientId: "c", grantType: "client_credentials", autoRefresh: true };
    const { store, tabId, collectionId, local } = workspaceWithRequest({ url: `${server.url}/json`, auth: { type: "inherit" } }, { auth });
    const config = (store.get(collectionId)!.payload as { auth: RequestPayload["auth"] }).auth;
    await oauth2TokenActions.load(ME, WS);
    oauth2TokenActions.add(ME, WS, {
      id: "t1", name: "old", accessToken: "stale", tokenType: "Bearer", refreshToken: "r1", expiresAt: Date.now() - 1000,
      createdAt: Date.now() - 10_000, configHash: oauth2ConfigHash(config as never),
    });
    vi.mocked(resolveAuth).mockClear();
    const sending = sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    while (!server.seen.some((r) => r.url === "/token")) await new Promise((r) => setTimeout(r, 5));
    server.release();
    await sending;
    expect(server.seen.map((r) => [r.url, r.headers.authorization])).toEqual([["/token", undefined], ["/json", "Bearer fresh-token"]]);
    expect(await local.history.list(WS)).toHaveLength(1);
    expect(resolveAuth).toHaveBeenCalledTimes(1);
  });

  it("drops the whole result of a send cancelled while its script runs", async () => {
    signIn();
    const { store, tabId } = workspaceWithRequest({
      url: `${server.url}/json`,
      scripts: { preRequest: "vl.globals.set('seen', 'yes'); console.log('pre')" },
    });
    await historyActions.load(ME, WS);
    const { bridge } = harnessBridge();
    const sending = sendTabRequest(bridge, store, tabId, "1");
    await cancelRequest(bridge, tabId);
    await sending;
    expect(getResponseState(tabId)).toBeUndefined();
    expect(sendSources().globals(WS)).toEqual([]);
    expect(useConsoleStore.getState().items).toEqual([]);
    expect(useHistoryStore.getState().entries).toEqual([]);
  });

  it("answers in the saved item's tab when the draft is saved while its send is in flight", async () => {
    signIn();
    const { store, tabId, local } = draftTab({ url: `${server.url}/json` });
    const saved = store.createRequest(store.createCollection("API").id, { name: "Saved" });
    await historyActions.load(ME, WS);
    const sending = sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    moveResponseState(tabId, saved.id);
    expect(getResponseState(saved.id)?.status).toBe("loading");
    await sending;
    expect(done(saved.id).result.ok).toBe(true);
    expect(getResponseState(tabId)).toBeUndefined();
    const [entry] = await local.history.list(WS);
    expect(entry?.requestItemId).toBe(saved.id);
  });

  it("gives a draft's scripts an empty request id and records it without an item", async () => {
    signIn();
    const { store, tabId, local } = draftTab({ url: `${server.url}/json`, scripts: { preRequest: "console.log('id=' + vl.info.requestId)" } });
    await sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    expect(consoleKinds()[0]).toBe("log id=");
    const [entry] = await local.history.list(WS);
    expect(entry?.requestItemId).toBeNull();
  });

  it("adds the console lines of a run in order, with the Digest challenge before its answer", async () => {
    const { store, tabId } = workspaceWithRequest({
      url: `${server.url}/digest`,
      auth: { type: "digest", username: "ada", password: "pw" },
      scripts: { preRequest: "console.log('one'); console.warn('two')", postResponse: "console.info('three')" },
    });
    await sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    const items = useConsoleStore.getState().items;
    expect(consoleKinds()).toEqual(["log one", "log two", "request 401", "request 200", "log three"]);
    expect(items.map((e) => e.id)).toEqual([...items.keys()].map((i) => items[0]!.id + i));
    const logs = items.filter((e): e is Extract<ConsoleEntry, { kind: "log" }> => e.kind === "log");
    expect(logs.map((e) => [e.level, e.source])).toEqual([
      ["log", "Pre-request · Get it"],
      ["warn", "Pre-request · Get it"],
      ["info", "Post-response · Get it"],
    ]);
    const requests = items.filter((e) => e.kind === "request");
    expect(requests.every((e) => e.source === undefined)).toBe(true);
  });
});

describe.skipIf(!haveHarness)(`variable changes of scripts${harnessNote}`, () => {
  const script = "vl.environment.set('e', 'E2'); vl.collectionVariables.set('c', 'C2'); vl.globals.set('g', 'G2')";

  it.each([
    { name: "an editor with an active environment", canEdit: true, active: true, environment: "E2", collection: "C2" },
    { name: "a viewer", canEdit: false, active: true, environment: "E1", collection: "C1" },
    { name: "an editor without an active environment", canEdit: true, active: false, environment: "E1", collection: "C2" },
  ])("for $name", async ({ canEdit, active, environment, collection }) => {
    const { store, tabId, collectionId } = workspaceWithRequest(
      { url: `${server.url}/json`, scripts: { postResponse: script } },
      { variables: [variable("c", "C1")] },
    );
    const env = store.createItem("environment", null, { name: "Dev", variables: [variable("e", "E1")] })!;
    configureSendSources({ canEditItems: () => canEdit });
    if (active) environmentActions.setActive(env.id);
    await sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    const valueOf = (id: string, key: string) => (store.get(id)!.payload as { variables: VariableRow[] }).variables.find((v) => v.key === key)?.value;
    expect(valueOf(env.id, "e")).toBe(environment);
    expect(valueOf(collectionId, "c")).toBe(collection);
    // The globals are the user's own on this device: always kept.
    expect(sendSources().globals(WS).map((v) => [v.key, v.value])).toEqual([["g", "G2"]]);
  });

  it.each([
    {
      name: "a collection variable's value",
      script: "vl.collectionVariables.set('big', 'x'.repeat(100001))",
      message: "Variable “big” was not kept: a variable's value can hold at most 100,000 characters.",
    },
    {
      name: "a global's name",
      script: "vl.globals.set('k'.repeat(1025), 'v')",
      message: `Variable “${"k".repeat(40)}…” was not kept: a variable's name can hold at most 1,024 characters.`,
    },
  ])("refuses a change of $name longer than a variable may hold as a script error, and keeps the rest of the send", async ({ script, message }) => {
    const { store, tabId, collectionId } = workspaceWithRequest(
      { url: `${server.url}/json`, scripts: { preRequest: `${script}; vl.environment.set('e', 'E2'); vl.globals.set('g', 'G2')` } },
      { variables: [variable("c", "C1")] },
    );
    const env = store.createItem("environment", null, { name: "Dev", variables: [variable("e", "E1")] })!;
    configureSendSources({ canEditItems: () => true });
    environmentActions.setActive(env.id);
    await sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    const state = done(tabId);
    expect(state.result.ok && state.result.response.status).toBe(200);
    expect(state.scripts?.error).toEqual({ phase: "pre", message, scriptName: "Get it" });
    const keys = (id: string) => (store.get(id)!.payload as { variables: VariableRow[] }).variables.map((v) => [v.key, v.value]);
    expect(keys(collectionId)).toEqual([["c", "C1"]]);
    expect(keys(env.id)).toEqual([["e", "E2"]]);
    expect(sendSources().globals(WS).map((v) => [v.key, v.value])).toEqual([["g", "G2"]]);
    expect(store.hasPendingChanges(collectionId)).toBe(false);
  });

  it("changes the open draft of the environment too, so its editor shows the new value", async () => {
    const { store, tabId } = workspaceWithRequest({ url: `${server.url}/json`, scripts: { preRequest: "vl.environment.set('e', 'new')" } });
    const env = store.createItem("environment", null, { name: "Dev", variables: [variable("e", "old"), variable("x", "1")] })!;
    configureSendSources({ canEditItems: () => true });
    environmentActions.setActive(env.id);
    sendSources().setDraft(env.id, { ...env.payload, variables: [variable("e", "draft")] });
    await sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    expect((sendSources().drafts().get(env.id) as { variables: VariableRow[] }).variables.map((v) => v.value)).toEqual(["new"]);
  });

  it("sends with the stored variables of the environment, the collection and the globals", async () => {
    const { store, tabId } = workspaceWithRequest({ url: `${server.url}/{{e}}/{{c}}/{{g}}` }, { variables: [variable("c", "two")] });
    const env = store.createItem("environment", null, { name: "Dev", variables: [variable("e", "one")] })!;
    environmentActions.setActive(env.id);
    sendSources().saveGlobals(WS, [variable("g", "three")]);
    await sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    expect(server.seen.map((r) => r.url)).toEqual(["/one/two/three"]);
  });
});

describe.skipIf(!haveHarness)(`history entries${harnessNote}`, () => {
  async function sendAndRecord(request: Record<string, unknown>) {
    signIn();
    const { store, tabId, local } = workspaceWithRequest(request);
    await sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    await new Promise((r) => setTimeout(r, 0));
    const [entry] = await local.history.list(WS);
    return entry!;
  }

  it.each([
    { name: "a body of 1 MiB", save: true, bytes: 1_048_576, preview: 87_384 },
    { name: "a small body", save: true, bytes: 10, preview: 16 },
    { name: "saving responses off", save: false, bytes: 1_048_576, preview: null },
  ])("keeps the start of the body: $name", async ({ save, bytes, preview }) => {
    useSettingsStore.setState({ requests: { ...useSettingsStore.getState().requests, saveResponses: save } });
    const entry = await sendAndRecord({ url: `${server.url}/big?bytes=${bytes}` });
    expect(entry.responseBodyPreview?.length ?? null).toBe(preview);
    expect(entry.sizeBytes).toBe(bytes);
    expect(entry.response).toMatchObject({ status: 200, sizeBytes: bytes });
  });

  it("keeps only scheme, host and path in the plain url column; the full URL is in the request record", async () => {
    const entry = await sendAndRecord({ url: `http://ada:secret@127.0.0.1:${new URL(server.url).port}/json?token=abc#frag` });
    expect(entry.url).toBe(`${server.url}/json`);
    expect((entry.request as unknown as HistoryRequest).url).toBe(`http://ada:secret@127.0.0.1:${new URL(server.url).port}/json?token=abc#frag`);
  });

  it("records the answered Digest request, and a reopened entry leaves out only the automatic headers", async () => {
    const entry = await sendAndRecord({
      url: `${server.url}/digest`,
      headers: [{ id: "h1", key: "X-Mine", value: "1", description: "", enabled: true }],
      auth: { type: "digest", username: "ada", password: "pw" },
    });
    expect(entry.status).toBe(200);
    const request = entry.request as unknown as HistoryRequest;
    expect(request.headers.map((h) => h.name)).toEqual(["X-Mine", "User-Agent", "Accept", "Accept-Encoding", "Authorization"]);
    expect(historyEntryToRequest(entry).headers?.map((h) => h.key)).toEqual(["X-Mine", "Authorization"]);
  });

  it.each([
    { name: "Bearer", auth: { type: "bearer", token: "s3cret" }, header: "authorization", value: "Bearer s3cret" },
    { name: "Basic", auth: { type: "basic", username: "ada", password: "pw" }, header: "authorization", value: `Basic ${btoa("ada:pw")}` },
    { name: "an API key", auth: { type: "apikey", key: "X-Api-Key", value: "k1", in: "header" }, header: "x-api-key", value: "k1" },
  ])("replays an entry opened from history with its $name authorization", async ({ auth, header, value }) => {
    const entry = await sendAndRecord({ url: `${server.url}/json`, auth });
    const replayTab = openHistoryEntry(ME, WS, entry).tabId!;
    await sendTabRequest(harnessBridge().bridge, testWorkspace().store, replayTab, "1");
    expect(server.seen.map((r) => r.headers[header])).toEqual([value, value]);
  });

  it("is kept when the window closes right after the answer is shown, while the entry is still being written", async () => {
    signIn();
    const { store, tabId, local } = workspaceWithRequest({ url: `${server.url}/json` });
    // The entry is sealed before it is stored; here the sealing waits for `release`.
    let release = () => {};
    const writeMayGo = new Promise<void>((resolve) => (release = resolve));
    configureHistoryRows(async () => ({ ...local.history, add: async (entry) => (await writeMayGo, local.history.add(entry)) }));
    const sending = sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    await vi.waitFor(() => expect(getResponseState(tabId)?.status).toBe("done"));
    const storedWhenClosed = runClosingWork().then(() => local.history.list(WS));
    await new Promise((resolve) => setTimeout(resolve, 50));
    release();
    expect(await storedWhenClosed).toHaveLength(1);
    await sending;
  });

  it("records nothing while nobody is signed in", async () => {
    const { store, tabId, local } = workspaceWithRequest({ url: `${server.url}/json` });
    await sendTabRequest(harnessBridge().bridge, store, tabId, "1");
    expect(await local.history.list(WS)).toEqual([]);
  });
});

describe.skipIf(!haveHarness)(`a script's sendRequest${harnessNote}`, () => {
  it("goes to http when the URL has no scheme, as given, and shows in the console", async () => {
    const { bridge, sent } = harnessBridge();
    const host = `127.0.0.1:${new URL(server.url).port}`;
    const answer = await sandboxSend(bridge, {
      url: `  ${host}/echo/{{notsubstituted}}  `,
      method: "POST",
      headers: [{ key: "X-A", value: "1" }, { key: "X-Off", value: "0", disabled: true } as never],
      body: { mode: "raw", raw: "hello" },
    });
    expect(answer.ok).toBe(true);
    expect(sent[0]).toMatchObject({ url: `http://${host}/echo/{{notsubstituted}}`, headers: [{ name: "X-A", value: "1" }], body: { kind: "text", text: "hello" }, maxRedirects: 10 });
    expect(server.seen[0]?.headers["x-off"]).toBeUndefined();
    const [entry] = useConsoleStore.getState().items;
    expect(entry).toMatchObject({ kind: "request", source: "vl.sendRequest", status: 200, requestBody: "hello" });
  });

  it("cannot use the development service's hooks from a shared collection's script", async () => {
    const svc = await startDevService();
    try {
      signIn();
      const email = uniqueEmail("planted");
      // What another member of the workspace could put in the collection's pre-request script.
      const preRequest = `
        await vl.sendRequest("${svc.url}/dev/mailbox");
        await vl.sendRequest({ url: "${svc.url}/dev/users", method: "POST", header: "Content-Type: application/json", body: { mode: "raw", raw: '{"email":"${email}"}' } });`;
      const { store, tabId } = workspaceWithRequest({ url: `${server.url}/json` }, { scripts: { preRequest } });
      await sendTabRequest(harnessBridge().bridge, store, tabId, "1");
      expect(done(tabId).scripts?.error).toBeUndefined();
      expect(consoleKinds()).toEqual(["request 403", "request 403", "request 200"]);
      // The account was not made: the service makes it now.
      expect((await svc.dev("POST", "/dev/users", { email })).user.email).toBe(email);
    } finally {
      await svc.stop();
    }
  });
});
