import { useEffect, useSyncExternalStore } from "react";
import { WORKBENCH_LOADED_MARK } from "../shared/marks";
import { PanelBottom, PanelRight, SquareTerminal, TriangleAlert } from "lucide-react";
import { settingsActions, useSettingsStore } from "../shared/settings/settings";
import { Button } from "../shared/ui/Button";
import { IconButton } from "../shared/ui/IconButton";
import { Spinner } from "../shared/ui/Spinner";
import { Tooltip } from "../shared/ui/Tooltip";
import { localDataUnavailable } from "../sync/localStoreSession";
import { useStoreValue } from "./useStoreSnapshot";
import { useWorkbench } from "./context";
import { modKeyText } from "./shortcuts";
import { syncView } from "./syncState";

function markFirstLoaded() {
  if (typeof performance !== "undefined" && performance.getEntriesByName(WORKBENCH_LOADED_MARK).length === 0) performance.mark(WORKBENCH_LOADED_MARK);
}

function SyncState() {
  const { store } = useWorkbench();
  // The bar renders again when the sync state changes, not for every change of the items.
  const status = useStoreValue(store, (snapshot) => snapshot.status);
  const lastErrorCode = useStoreValue(store, (snapshot) => snapshot.lastErrorCode);
  const loaded = useStoreValue(store, (snapshot) => snapshot.loaded);
  const view = syncView({ status, lastErrorCode });
  useEffect(() => {
    if (loaded) markFirstLoaded();
  }, [loaded]);
  return (
    <div className="vl-statusbar-sync" data-testid="statusbar-sync" data-status={status}>
      {view.kind === "saving" ? <Spinner size={10} label="Saving" /> : view.kind !== "loading" && <span className={`vl-status-dot vl-status-dot-${view.kind}`} aria-hidden="true" />}
      <span>{view.text}</span>
      {"retry" in view && (
        <Button
          variant="ghost"
          size="sm"
          className="vl-statusbar-retry"
          data-testid="statusbar-retry"
          onClick={() => void store[view.retry]().catch(() => undefined)}
        >
          Retry
        </Button>
      )}
    </div>
  );
}

/** While the local database could not be opened, the window says what is not kept. */
function LocalDataOff() {
  const reason = useSyncExternalStore(localDataUnavailable.subscribe, localDataUnavailable.get);
  if (reason === null) return null;
  const text = `Local database unavailable (${reason}): edits and history are not kept on this device this session.`;
  return (
    <Tooltip content={text} side="top">
      <span className="vl-statusbar-warning" role="status" aria-label={text} data-testid="statusbar-local-data">
        <TriangleAlert size={12} aria-hidden="true" />
        Not kept on this device
      </span>
    </Tooltip>
  );
}

export interface StatusBarProps {
  consoleOpen: boolean;
  onToggleConsole: () => void;
}

export function StatusBar({ consoleOpen, onToggleConsole }: StatusBarProps) {
  const { appVersion } = useWorkbench();
  const layout = useSettingsStore((s) => s.layout);
  const right = layout === "right";
  return (
    <footer className="vl-statusbar" data-testid="statusbar">
      <SyncState />
      <LocalDataOff />
      <div className="vl-statusbar-end">
        <Tooltip content={`Console (${modKeyText("C", { alt: true })})`} side="top">
          <Button
            variant="ghost"
            size="sm"
            className="vl-statusbar-button"
            leftIcon={<SquareTerminal size={14} />}
            aria-pressed={consoleOpen}
            data-testid="statusbar-console"
            onClick={onToggleConsole}
          >
            Console
          </Button>
        </Tooltip>
        <IconButton
          label={right ? "Show response below" : "Show response on the right"}
          icon={right ? <PanelBottom size={14} /> : <PanelRight size={14} />}
          className="vl-statusbar-button"
          data-testid="layout-toggle"
          data-layout={layout}
          onClick={() => settingsActions.setLayout(right ? "below" : "right")}
        />
        <span className="vl-statusbar-version" data-testid="statusbar-version">
          v {appVersion}
        </span>
      </div>
    </footer>
  );
}
