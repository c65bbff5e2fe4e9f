export { ConflictBanner, type ConflictBannerProps } from "./ConflictBanner";
export { configureDraftStorage, type DraftStorage } from "./draftStorage";
export { configureTabSeams, tabSeams, type TabSeams } from "./seams";
export { TabBar } from "./TabBar";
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
