import { useCallback, useEffect, useMemo, useState } from "react";
import { useSessionStore } from "../account/sessionStore";
import { useAppVersion } from "../platform/useAppVersion";
import type { Workspace } from "../shared/api/records";
import { useSettingsStore } from "../shared/settings/settings";
import { Banner } from "../shared/ui/Banner";
import { lazyPart } from "../shared/ui/lazyPart";
import { SplitPane } from "../shared/ui/SplitPane";
import { getWorkspaceStore } from "../sync/workspaceStores";
import { WorkbenchContext, type WorkbenchContextValue } from "./context";
import { dialogActions } from "./dialogs/dialogStore";
import { environmentActions } from "./environments/environmentStore";
import { useWorkbenchFavourites } from "./favourites/useWorkbenchFavourites";
import { WorkspaceHeader } from "./header";
import { sidebarPanel } from "./panels";
import { useSearchPaletteStore } from "./search/paletteStore";
import { SidebarRail } from "./SidebarRail";
import { consoleActions, useConsoleSinks, useConsoleStore } from "./console";
import { useHistory } from "./history/useHistory";
import { StatusBar } from "./StatusBar";
import { TabArea } from "./TabArea";
import { TabBar } from "./tabs";
import { useShortcuts } from "./useShortcuts";
import { useWorkbenchSync } from "./useWorkbenchSync";
import { canEditItems, canManageWorkspace } from "./workspaces/roles";

// What the first frame does not show: its code comes after it (a closed dialog's, at a restart, after the items).
const SendingWiring = lazyPart(() => import("./SendingWiring"), "SendingWiring");
const ConsoleDrawer = lazyPart(() => import("./console/ConsoleDrawer"), "ConsoleDrawer");
const SettingsDialog = lazyPart(() => import("./settings/SettingsDialog"), "SettingsDialog", { held: true });
const SaveRequestDialog = lazyPart(() => import("./dialogs/SaveRequestDialog"), "SaveRequestDialog", { held: true });
const MoveItemDialog = lazyPart(() => import("./dialogs/MoveItemDialog"), "MoveItemDialog", { held: true });
const SearchPalette = lazyPart(() => import("./search/SearchPalette"), "SearchPalette", { held: true });
const ImportDialog = lazyPart(() => import("./import-export/ImportDialog"), "ImportDialog", { held: true });
const ExportDialog = lazyPart(() => import("./import-export/ExportDialog"), "ExportDialog", { held: true });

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
  useWorkbenchFavourites(store, workspace.id, userId);
  const searchOpen = useSearchPaletteStore((s) => s.open);
  const setSearchOpen = useSearchPaletteStore((s) => s.setOpen);
  useShortcuts({ console: toggleConsole });
  // The dialogs belong to this workspace: none comes back in the next one.
  useEffect(() => dialogActions.close, []);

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
        <SendingWiring store={store} mayEdit={canEditItems(workspace.role)} userId={userId} workspaceId={workspace.id} appVersion={appVersion} />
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
