// What a send reads and writes outside the workspace store: the tabs' payloads and drafts, the
// active environment and the globals, and the user's edit right. The tab and environment stores
// hand their own in with `configureSendSources`; until then these small in-memory stand-ins hold.
import type { RequestPayload } from "../../shared/records/requestPayload";
import { parsePayload } from "../../shared/records/payloadSchemas";
import type { VariableRow } from "../../shared/records/rows";
import { newId } from "../../shared/variables/ids";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { getScriptRunner } from "../../scripts/runner";
import type { ScriptRunner, VariableOp } from "../scriptRun";

/** What sending reads of a workspace's sync engine. */
export type SendStore = Pick<WorkspaceStore, "workspaceId" | "get" | "getSnapshot" | "updatePayload" | "createItem">;

export const DRAFT_PREFIX = "draft:";
export const isDraftTab = (tabId: string) => tabId.startsWith(DRAFT_PREFIX);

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
  /** Opens an item's tab; null until the tabs are there. */
  openItemTab: ((itemId: string) => void) | null;
  /** The program's script runner. */
  scriptRunner(): Promise<ScriptRunner>;
}

/** Scripts' variable changes: unset removes every row of the key; set changes the first enabled row, else the first, else appends. */
export function applyVariableOpsToRows(rows: readonly VariableRow[], ops: readonly VariableOp[]): VariableRow[] {
  let next = [...rows];
  for (const op of ops) {
    if (op.op === "unset") {
      next = next.filter((row) => row.key !== op.key);
      continue;
    }
    const index = next.findIndex((row) => row.key === op.key && row.enabled);
    const at = index >= 0 ? index : next.findIndex((row) => row.key === op.key);
    if (at >= 0) next[at] = { ...next[at]!, value: op.value, enabled: true };
    else next.push({ id: newId(), key: op.key, value: op.value, description: "", enabled: true, secret: false });
  }
  return next;
}

function standInSources(): SendSources {
  const drafts = new Map<string, unknown>();
  const globals = new Map<string, VariableRow[]>();
  return {
    requestPayloadForTab(store, tabId) {
      const draft = drafts.get(tabId);
      if (isDraftTab(tabId)) return draft as RequestPayload | undefined;
      const item = store.get(tabId);
      if (!item || item.type !== "request" || item.payload === null) return undefined;
      return (draft ?? item.payload) as RequestPayload;
    },
    drafts: () => drafts,
    setDraft: (tabId, payload) => void drafts.set(tabId, payload),
    openDraft(_userId, _workspaceId, payload) {
      const id = DRAFT_PREFIX + newId();
      drafts.set(id, parsePayload("request", { name: "Untitled Request", ...payload }));
      return id;
    },
    activeEnvironmentId: () => null,
    globals: (workspaceId) => globals.get(workspaceId) ?? [],
    saveGlobals: (workspaceId, rows) => void globals.set(workspaceId, rows),
    applyVariableMutations: applyVariableOpsToRows,
    canEditItems: () => false,
    openSave: null,
    openItemTab: null,
    scriptRunner: getScriptRunner,
  };
}

let sources: SendSources = standInSources();

export function sendSources(): SendSources {
  return sources;
}

/** Hands in the parts that own tabs, environments and rights; what is not given keeps its present form. */
export function configureSendSources(given: Partial<SendSources>): void {
  sources = { ...sources, ...given };
}

/** For tests: the in-memory stand-ins again. */
export function resetSendSources(): void {
  sources = standInSources();
}
