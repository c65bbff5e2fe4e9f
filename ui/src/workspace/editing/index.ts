export {
  consumeFocusUrl,
  configureGlobalsSource,
  currentPayload,
  deepEqual,
  dropSettledDraft,
  isBlankRequest,
  isGlobalsTab,
  isTabDirty,
  markFocusUrl,
  requestPayloadForTab,
  savedPayload,
  saveTab,
  type EditingStore,
  type GlobalsSource,
  type SaveResult,
} from "./editingState";
export { useEditingState, type EditingState, type EditingUpdate } from "./useEditingState";
