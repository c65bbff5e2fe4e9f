export { AboutSection, connectAboutUpdates, type AboutUpdates, type UpdateView } from "./AboutPage";
export { SettingsDialog } from "./SettingsDialog";
export { WorkspaceSettingsDialog, type WorkspaceSettingsTab } from "./WorkspaceSettingsDialog";
