// Sending the request of one open tab: the pipeline with everything the stores hold, then the
// result on the tab, the variable changes written back, the console lines and the history entry.
import { useSessionStore } from "../../account/sessionStore";
import { finishBeforeClosing } from "../../platform/beforeClose";
import type { Bridge } from "../../platform/bridgeTypes";
import type { HttpRequestSpec, HttpSendResult } from "../../shared/http";
import { nextFrame } from "../../shared/nextTask";
import type { RequestPayload } from "../../shared/records/requestPayload";
import type { VariableRow } from "../../shared/records/rows";
import { useSettingsStore } from "../../shared/settings/settings";
import { newId } from "../../shared/variables/ids";
import type { VariableResolver } from "../../shared/variables/resolver";
import { hasScripts } from "../../scripts/chain";
import { historyActions } from "../history/historyStore";
import type { AuthSource } from "../../request/authChain";
import { buildRequestSpec, type SpecBuildResult } from "../../request/requestSpec";
import { withScheme } from "../../request/requestUrl";
import { authForSend, authForSpec, resolveSendAuth, type SendAuth } from "../../request/sendAuth";
import { runSendPipeline, type SendOutcome, type SendPipelineResult } from "../../request/sendPipeline";
import type { SandboxSendRequest, SandboxSendResult, ScriptRunner, VariableOp } from "../../request/scriptRun";
import { toScriptResponse } from "../../request/scriptViews";
import { createVariableResolver } from "../../request/variableResolver";
import { consoleActions } from "../console/consoleStore";
import { consoleRequestEntry, pushRunConsole } from "./consoleEntries";
import { makeHistoryEntry } from "./historyRecord";
import { getResponseState, isCurrentSend, setResponseState, setSendBegun, tabOfSend } from "./responseStore";
import { tabScriptChain } from "./engineWarming";
import { isDraftTab, sendSources, type SendStore } from "./sources";

type HostBridge = Pick<Bridge, "http">;

function variablesOf(store: SendStore, id: string | null | undefined): VariableRow[] {
  const item = id ? store.get(id) : undefined;
  if (!item || item.deleted || (item.type !== "environment" && item.type !== "collection") || item.payload === null) return [];
  return (item.payload as { variables: VariableRow[] }).variables;
}

/** The tab's collection: the item's own, none for a draft outside the tree. */
function collectionIdOf(store: SendStore, tabId: string): string | null {
  const item = store.get(tabId);
  if (!item) return null;
  return item.type === "collection" ? item.id : item.collectionId;
}

/** The stored variables a tab's request sees: the active environment, its collection and the globals. */
export function storedVariables(store: SendStore, tabId: string) {
  const sources = sendSources();
  return {
    environment: variablesOf(store, sources.activeEnvironmentId(store.workspaceId)),
    collection: variablesOf(store, collectionIdOf(store, tabId)),
    globals: sources.globals(store.workspaceId),
  };
}

function storedResolver(store: SendStore, tabId: string): VariableResolver {
  const v = storedVariables(store, tabId);
  return createVariableResolver({ environment: v.environment, collection: v.collection, global: v.globals });
}

/**
 * What the authorization of an item reads of its workspace, as a send reads it: the items, the
 * open drafts of the folders and collection above, and the stored variables the item sees (an
 * OAuth 2.0 configuration is substituted with them, and its token found by the result).
 */
export function itemAuthSource(store: SendStore): AuthSource {
  return {
    workspaceId: store.workspaceId,
    get: (id) => store.get(id),
    drafts: sendSources().drafts(),
    variables: (itemId) => storedResolver(store, itemId),
  };
}

function buildWith(payload: RequestPayload, appVersion: string, requestId: string, resolver: VariableResolver, auth: SendAuth): SpecBuildResult {
  const defaults = useSettingsStore.getState().requests;
  return buildRequestSpec(payload, {
    requestId,
    appVersion: appVersion || "0.0.0",
    defaultTimeoutMs: defaults.timeoutMs,
    defaultVerifySsl: defaults.verifySsl,
    variables: resolver,
    ...auth,
  });
}

/** The spec a tab would send now, with its stored token and nothing refreshed (the header preview). */
export function buildSpecForTab(
  store: SendStore,
  tabId: string,
  payload: RequestPayload,
  appVersion: string,
  requestId = "preview",
  resolver: VariableResolver = storedResolver(store, tabId),
): SpecBuildResult {
  return buildWith(payload, appVersion, requestId, resolver, authForSpec(resolveSendAuth(itemAuthSource(store), tabId, payload.auth)));
}

/** The host's send; a refused call is an answer too. */
export async function sendViaBridge(bridge: HostBridge, spec: HttpRequestSpec): Promise<HttpSendResult> {
  try {
    return await bridge.http.send(spec);
  } catch (error) {
    return { ok: false, error: { kind: "other", message: error instanceof Error ? error.message : String(error) } };
  }
}

/** What a script's `sendRequest` sends: the request as given, with no variables, encoding or authorization. */
export async function sandboxSend(bridge: HostBridge, request: SandboxSendRequest): Promise<SandboxSendResult> {
  const defaults = useSettingsStore.getState().requests;
  const headers = request.headers
    .filter((row) => (row as { disabled?: unknown }).disabled !== true)
    .map((row) => ({ name: row.key, value: row.value }));
  const body: HttpRequestSpec["body"] =
    request.body?.mode === "raw"
      ? { kind: "text", text: request.body.raw }
      : request.body?.mode === "urlencoded"
        ? { kind: "urlencoded", fields: request.body.urlencoded.map((row) => ({ name: row.key, value: row.value })) }
        : { kind: "none" };
  const spec: HttpRequestSpec = {
    requestId: newId(),
    method: request.method,
    url: withScheme(request.url.trim()),
    headers,
    body,
    timeoutMs: defaults.timeoutMs,
    followRedirects: true,
    maxRedirects: 10,
    verifySsl: defaults.verifySsl,
  };
  const result = await sendViaBridge(bridge, spec);
  consoleActions.add(consoleRequestEntry(spec, result, "vl.sendRequest"));
  return result.ok ? { ok: true, response: toScriptResponse(result.response) } : { ok: false, error: result.error.message };
}

/** Clears the tab's response first, then asks the host to stop the transfer (a failure is ignored). */
export async function cancelRequest(bridge: HostBridge, tabId: string): Promise<void> {
  const state = getResponseState(tabId);
  if (state?.status !== "loading") return;
  setResponseState(tabId, undefined);
  await bridge.http.cancel(state.requestId).catch(() => undefined);
}

const noScripts: ScriptRunner = { run: () => Promise.reject(new Error("No scripts to run")) };

function changeItemVariables(store: SendStore, itemId: string | null, ops: readonly VariableOp[]): void {
  const item = itemId ? store.get(itemId) : undefined;
  if (!item || item.deleted || (item.type !== "environment" && item.type !== "collection") || item.payload === null) return;
  const sources = sendSources();
  const payload = item.payload as typeof item.payload & { variables: VariableRow[] };
  store.updatePayload(item.id, { ...payload, variables: sources.applyVariableMutations(payload.variables, ops) });
  const draft = sources.drafts().get(item.id) as { variables?: unknown } | undefined;
  if (draft && Array.isArray(draft.variables)) {
    sources.setDraft(item.id, { ...draft, variables: sources.applyVariableMutations(draft.variables as VariableRow[], ops) });
  }
}

/**
 * Scripts' variable changes: environment and collection changes are edits of workspace items and
 * are kept only where the user may edit items; the globals are the user's own on this device.
 */
export function applyVariableOps(store: SendStore, tabId: string, ops: SendPipelineResult["variableOps"]): void {
  const sources = sendSources();
  const workspaceId = store.workspaceId;
  const mayEdit = sources.canEditItems(workspaceId);
  if (mayEdit && ops.environment.length > 0) changeItemVariables(store, sources.activeEnvironmentId(workspaceId), ops.environment);
  if (mayEdit && ops.collection.length > 0) changeItemVariables(store, collectionIdOf(store, tabId), ops.collection);
  if (ops.globals.length > 0) sources.saveGlobals(workspaceId, sources.applyVariableMutations(sources.globals(workspaceId), ops.globals));
}

/** Records a sent request in the history of the signed-in user, with the authorization it went out with. */
export async function recordHistory(
  store: SendStore,
  tabId: string,
  payload: RequestPayload,
  outcome: Extract<SendOutcome, { kind: "sent" }>,
  auth: SendAuth,
): Promise<void> {
  const userId = useSessionStore.getState().user?.id;
  if (!userId) return;
  const rebuilt = buildWith(payload, "0", "history", storedResolver(store, tabId), auth);
  const entry = makeHistoryEntry({
    workspaceId: store.workspaceId,
    requestItemId: isDraftTab(tabId) ? null : tabId,
    name: payload.name,
    spec: outcome.spec,
    result: outcome.result,
    autoHeaderNames: rebuilt.ok ? rebuilt.autoHeaders.map((h) => h.name) : [],
    saveResponses: useSettingsStore.getState().requests.saveResponses,
  });
  await historyActions.record(userId, entry);
}

const errorMessage = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function sendTabRequest(bridge: HostBridge, store: SendStore, tabId: string, appVersion: string): Promise<void> {
  const sources = sendSources();
  const payload = sources.requestPayloadForTab(store, tabId);
  if (!payload || getResponseState(tabId)?.status === "loading") return;
  const requestId = newId();
  setSendBegun(tabId, { status: "loading", requestId, startedAt: Date.now() });
  // A draft saved while this send is in flight carries it to the saved item's tab.
  const tab = () => tabOfSend(tabId);
  const current = () => isCurrentSend(tab(), requestId);
  const userId = useSessionStore.getState().user?.id ?? null;

  let run: SendPipelineResult;
  let auth: SendAuth;
  try {
    // Nothing before the host's send waits a turn unless it must: the request leaves at once.
    const authing = authForSend(resolveSendAuth(itemAuthSource(store), tabId, payload.auth), userId);
    auth = authing instanceof Promise ? await authing : authing;
    if (!current()) return;
    const chain = tabScriptChain(store, tabId, payload);
    run = await runSendPipeline({
      request: payload,
      requestId: isDraftTab(tabId) ? "" : tabId,
      scripts: chain,
      variables: storedVariables(store, tabId),
      runner: hasScripts(chain) ? await sources.scriptRunner() : noScripts,
      sandboxSend: (request) => sandboxSend(bridge, request),
      buildSpec: (changed, resolver) => buildWith(changed, appVersion, requestId, resolver, auth),
      send: (spec) => sendViaBridge(bridge, spec),
    });
  } catch (error) {
    if (current()) {
      setResponseState(tab(), { status: "done", receivedAt: Date.now(), result: { ok: false, error: { kind: "other", message: errorMessage(error) } } });
    }
    return;
  }
  // A cancelled or superseded send leaves nothing behind.
  if (!current()) return;

  applyVariableOps(store, tab(), run.variableOps);
  const { outcome } = run;
  const tests = run.tests.map(({ name, passed, error }) => ({ name, passed, ...(error !== undefined ? { error } : {}) }));
  const receivedAt = Date.now();
  if (outcome.kind === "pre-error") {
    setResponseState(tab(), {
      status: "done",
      receivedAt,
      result: { ok: false, error: { kind: "other", message: outcome.message } },
      scripts: { tests, error: { phase: "pre", message: outcome.message, scriptName: outcome.script.name } },
    });
  } else if (outcome.kind === "build-error") {
    const kept = run.variableError;
    setResponseState(tab(), {
      status: "done",
      receivedAt,
      result: { ok: false, error: { kind: "invalid_url", message: outcome.message } },
      scripts: { tests, ...(kept ? { error: { phase: kept.script.phase, message: kept.message, scriptName: kept.script.name } } : {}) },
    });
  } else {
    const post = run.postError ?? run.variableError;
    setResponseState(tab(), {
      status: "done",
      receivedAt,
      result: outcome.result,
      timeoutMs: outcome.spec.timeoutMs,
      scripts: { tests, ...(post ? { error: { phase: post.script.phase, message: post.message, scriptName: post.script.name } } : {}) },
    });
  }
  // The response is drawn first; the console lines and the history entry follow it, and a window
  // closed in between still keeps the entry.
  await finishBeforeClosing(
    (async () => {
      await nextFrame();
      pushRunConsole(run);
      if (outcome.kind === "sent") await recordHistory(store, tab(), run.request, outcome, auth);
    })(),
  );
}
