// What a send reads and writes outside the workspace store: the tabs' payloads and drafts, the
// active environment and the globals, the user's edit right and the workbench's dialogs. The
// workbench hands in what only it knows with `configureSendSources`.
import type { ItemPayload } from "../../shared/records/payloadSchemas";
import type { RequestPayload } from "../../shared/records/requestPayload";
import type { VariableRow } from "../../shared/records/rows";
import { requestPayloadForTab } from "../editing";
import { environmentActions, useEnvironmentStore } from "../environments/environmentStore";
import { applyVariableMutations } from "../environments/variableRules";
import { tabActions, useTabStore } from "../tabs";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { getScriptRunner } from "../../scripts/runner";
import type { ScriptRunner, VariableOp } from "../../request/scriptRun";

/** What sending reads of a workspace's sync engine. */
export type SendStore = Pick<WorkspaceStore, "workspaceId" | "get" | "getSnapshot" | "updatePayload" | "createItem" | "hasPendingChanges">;

export { isDraftId as isDraftTab } from "../tabs";

export interface SendSources {
  /** A draft tab's draft; for a request item its open draft, else its stored payload. */
  requestPayloadForTab(store: SendStore, tabId: string): RequestPayload | undefined;
  /** The payloads of open drafts by tab id (an item's id for an edited item). */
  drafts(): ReadonlyMap<string, unknown>;
  setDraft(tabId: string, payload: unknown): void;
  /** Opens a new draft tab; its id, or null at the draft limit. */
  openDraft(userId: string, workspaceId: string, payload: Partial<RequestPayload>): string | null;
  activeEnvironmentId(workspaceId: string): string | null;
  globals(workspaceId: string): VariableRow[];
  saveGlobals(workspaceId: string, rows: VariableRow[]): void;
  applyVariableMutations(rows: readonly VariableRow[], ops: readonly VariableOp[]): VariableRow[];
  /** Whether the user may change the workspace's items (viewers may not). */
  canEditItems(workspaceId: string): boolean;
  /** Opens the save dialog for a tab; null until the dialogs are there. */
  openSave: ((tabId: string) => void) | null;
  /** Opens an item's tab in the open workspace; null until the workbench hands it in. */
  openItemTab: ((itemId: string) => void) | null;
  /** The program's script runner. */
  scriptRunner(): Promise<ScriptRunner>;
}

const sameWorkspace = (workspaceId: string) => useEnvironmentStore.getState().owner?.workspaceId === workspaceId;

/** The program's own: the tab store's drafts and tabs, the environment store's active id and globals. */
function storeSources(): SendSources {
  return {
    requestPayloadForTab: (store, tabId) => requestPayloadForTab(store, tabId),
    drafts: () => new Map(Object.entries(useTabStore.getState().drafts)),
    setDraft: (tabId, payload) => tabActions.setDraft(tabId, payload as ItemPayload),
    openDraft: (userId, workspaceId, payload) => tabActions.openDraft(userId, workspaceId, payload),
    activeEnvironmentId: (workspaceId) => (sameWorkspace(workspaceId) ? useEnvironmentStore.getState().activeEnvId : null),
    globals: (workspaceId) => (sameWorkspace(workspaceId) ? useEnvironmentStore.getState().globals.variables : []),
    saveGlobals: (workspaceId, rows) => {
      if (sameWorkspace(workspaceId)) void environmentActions.saveGlobals(rows);
    },
    applyVariableMutations,
    canEditItems: () => false,
    openSave: null,
    openItemTab: null,
    scriptRunner: getScriptRunner,
  };
}

let sources: SendSources = storeSources();

export function sendSources(): SendSources {
  return sources;
}

/** Hands in the parts that own tabs, environments and rights; what is not given keeps its present form. */
export function configureSendSources(given: Partial<SendSources>): void {
  sources = { ...sources, ...given };
}

/** Back to the program's own stores (for tests). */
export function resetSendSources(): void {
  sources = storeSources();
}
