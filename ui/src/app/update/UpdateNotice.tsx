import { Download } from "lucide-react";
import { Button } from "../../shared/ui/Button";
import { dismissUpdate, downloadText, installUpdate, useUpdateStore } from "./updateStore";

/** Over every screen, bottom left: an update is there to install, or is being installed. */
export function UpdateNotice() {
  const { status, update, progress, error, dismissedVersion } = useUpdateStore();
  const installing = status === "installing";
  // Not while a check runs: its answer may take the offer back, and an install may not start before it.
  const offered = status === "available" && update?.version !== dismissedVersion;
  if (!update || !(installing || offered)) return null;
  return (
    <div className="vl-update-notice" role="status" data-testid="update-notice">
      <Download className="vl-update-notice-icon" size={18} aria-hidden="true" />
      <div className="vl-update-notice-body">
        <strong className="vl-update-notice-title">Velloran {update.version} is available</strong>
        {installing ? (
          <p className="vl-update-notice-text" data-testid="update-progress">
            {downloadText(progress)} The app restarts when it’s done.
          </p>
        ) : error !== null ? (
          <p className="vl-update-notice-text vl-update-notice-error" data-testid="update-error">
            The update failed: {error}
          </p>
        ) : (
          <p className="vl-update-notice-text">Restart to update. Your unsaved tabs come back after the restart.</p>
        )}
        {!installing && (
          <div className="vl-update-notice-actions">
            <Button size="sm" variant="ghost" data-testid="update-later" onClick={dismissUpdate}>
              Later
            </Button>
            <Button size="sm" variant="primary" data-testid="update-install" onClick={() => void installUpdate()}>
              Restart to update
            </Button>
          </div>
        )}
      </div>
    </div>
  );
}
