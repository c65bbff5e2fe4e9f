export { AboutSection } from "./AboutPage";
export { connectAboutUpdates, type AboutUpdates, type UpdateView } from "./aboutUpdates";
export { SettingsDialog } from "./SettingsDialog";
export { WorkspaceSettingsDialog, type WorkspaceSettingsTab } from "./WorkspaceSettingsDialog";
