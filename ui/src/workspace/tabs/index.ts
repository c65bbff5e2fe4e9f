export { ConflictBanner, type ConflictBannerProps } from "./ConflictBanner";
export { configureDraftStorage, type DraftStorage } from "./draftStorage";
export { configureTabSeams, tabSeams, type TabSeams } from "./seams";
export { TabArea } from "./TabArea";
export { TabBar } from "./TabBar";
export { tabEditors, type TabEditorKind, type TabEditorProps } from "./tabEditors";
export { kindNoun, tabInfo, tabKind, type TabInfo, type TabKind } from "./tabInfo";
export {
  DRAFT_LIMIT_MESSAGE,
  draftsRowName,
  isDraftId,
  MAX_DRAFT_TABS,
  openTabsKey,
  readStoredDrafts,
  resetTabs,
  tabActions,
  useTabStore,
  type TabStoreState,
  type WorkspaceTabs,
} from "./tabStore";
