import { useCallback, useEffect, useMemo, useState } from "react";
import { useSessionStore } from "../account/sessionStore";
import { useBridge } from "../platform/BridgeContext";
import { useAppVersion } from "../platform/useAppVersion";
import type { Workspace } from "../shared/api/records";
import { useSettingsStore } from "../shared/settings/settings";
import { Banner } from "../shared/ui/Banner";
import { SplitPane } from "../shared/ui/SplitPane";
import { getWorkspaceStore } from "../sync/workspaceStores";
import { ExportDialog, ImportDialog } from "../transfer";
import { WorkbenchContext, type WorkbenchContextValue } from "./context";
import { environmentActions } from "./environments";
import { MoveItemDialog, SaveRequestDialog } from "./dialogs";
import { useWorkbenchFavourites } from "./favourites";
import { WorkspaceHeader } from "./header";
import { sidebarPanel } from "./panels";
import { SearchPalette, useSearchPaletteStore } from "./search";
import { SettingsDialog } from "./settings";
import { SidebarRail } from "./SidebarRail";
import { useSendWiring } from "../request/send";
import { useRequestTabs } from "../request/editor";
import { ConsoleDrawer, consoleActions, useConsoleSinks, useConsoleStore } from "./console";
import { useHistory } from "./history";
import { StatusBar } from "./StatusBar";
import { TabArea, TabBar } from "./tabs";
import { useShortcuts } from "./useShortcuts";
import { useWorkbenchSync } from "./useWorkbenchSync";
import { canEditItems, canManageWorkspace } from "./workspaces";

export interface WorkbenchProps {
  workspace: Workspace;
  workspaces: readonly Workspace[];
}

/** The screen of one open workspace; made anew for each workspace. */
export function Workbench({ workspace, workspaces }: WorkbenchProps) {
  const userId = useSessionStore((s) => s.user?.id ?? "");
  const offline = useSessionStore((s) => s.offline);
  const store = useMemo(() => getWorkspaceStore(workspace.id, userId), [workspace.id, userId]);
  const appVersion = useAppVersion() ?? "";
  const panel = sidebarPanel(useSettingsStore((s) => s.sidebar));
  const [settingsOpen, setSettingsOpen] = useState(false);
  const consoleOpen = useConsoleStore((s) => s.open);
  const toggleConsole = useCallback(() => consoleActions.toggle(), []);
  const openSettings = useCallback(() => setSettingsOpen(true), []);

  useWorkbenchSync(store, workspace, userId);
  useEffect(() => void environmentActions.hydrate(userId, workspace.id), [userId, workspace.id]);
  useHistory(userId, workspace.id);
  useConsoleSinks();
  useSendWiring(store, canEditItems(workspace.role));
  useWorkbenchFavourites(store, workspace.id, userId);
  useRequestTabs(useBridge(), store, userId, workspace.id, appVersion);
  const searchOpen = useSearchPaletteStore((s) => s.open);
  const setSearchOpen = useSearchPaletteStore((s) => s.setOpen);
  useShortcuts({ console: toggleConsole });

  const context = useMemo<WorkbenchContextValue>(
    () => ({
      workspace,
      workspaces,
      store,
      userId,
      canEditItems: canEditItems(workspace.role),
      canManageWorkspace: canManageWorkspace(workspace.role),
      appVersion,
      openSettings,
    }),
    [workspace, workspaces, store, userId, appVersion, openSettings],
  );
  const Panel = panel.view;

  return (
    <WorkbenchContext.Provider value={context}>
      <div className="vl-workbench" data-testid="workbench">
        <WorkspaceHeader />
        {offline && (
          <Banner tone="warning" testId="offline-banner">
            You're offline. Changes will sync when you reconnect.
          </Banner>
        )}
        <div className="vl-workbench-middle">
          <div className="vl-workbench-main">
            <SidebarRail current={panel} />
            <SplitPane
              id="workbench-sidebar"
              className="vl-workbench-split"
              defaultSizes={[22, 78]}
              minSizes={[200, 480]}
              maxFirst={480}
              first={
                <aside className="vl-sidebar" aria-label={panel.label}>
                  <Panel />
                </aside>
              }
              second={
                <main className="vl-tabs-area">
                  <TabBar />
                  <TabArea />
                </main>
              }
            />
          </div>
          {consoleOpen && <ConsoleDrawer />}
        </div>
        <StatusBar consoleOpen={consoleOpen} onToggleConsole={toggleConsole} />
        <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
        <SaveRequestDialog />
        <MoveItemDialog />
        <SearchPalette open={searchOpen} onOpenChange={setSearchOpen} />
        <ImportDialog />
        <ExportDialog />
      </div>
    </WorkbenchContext.Provider>
  );
}
