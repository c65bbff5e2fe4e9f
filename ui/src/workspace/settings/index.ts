export { SettingsDialog } from "./SettingsDialog";
export { WorkspaceSettingsDialog, type WorkspaceSettingsTab } from "./WorkspaceSettingsDialog";
