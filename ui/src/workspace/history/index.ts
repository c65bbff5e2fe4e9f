export { HistoryPanel } from "./HistoryPanel";
export { historyActions, resetHistory, useHistoryStore, configureHistoryRows, type HistoryState } from "./historyStore";
export {
  groupHistory,
  historyDayKey,
  historyDayLabel,
  historyEntryResult,
  historyEntryToRequest,
  historyEntryToResponse,
  historyEntryUrl,
  historyTime,
} from "./historyRoutines";
export { openHistoryEntry } from "./openEntry";
export { useHistory } from "./useHistory";
