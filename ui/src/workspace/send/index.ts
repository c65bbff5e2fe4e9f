export {
  applyVariableOps,
  buildSpecForTab,
  cancelRequest,
  itemAuthSource,
  recordHistory,
  sandboxSend,
  sendTabRequest,
  sendViaBridge,
  storedVariables,
} from "./sendTabRequest";
export { consoleRequestEntry, pushRunConsole, CONSOLE_BODY_LIMIT } from "./consoleEntries";
export { HISTORY_PREVIEW_CHARS, historyUrl, makeHistoryEntry, type HistoryRequest } from "./historyRecord";
export {
  getResponseState,
  moveResponseState,
  resetResponses,
  setResponseState,
  useResponseStore,
  type ScriptRunError,
  type TabResponseState,
} from "./responseStore";
export { configureSendSources, isDraftTab, sendSources, type SendSources, type SendStore } from "./sources";
export { useItemAuthSource } from "./useItemAuthSource";
export { useSendWiring } from "./useSendWiring";
export { warmScriptEngine } from "./engineWarming";
