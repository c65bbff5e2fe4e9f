import { ExternalLinkButton } from "../../account/ExternalLinkButton";
import { useBridge } from "../../platform/BridgeContext";
import { useAppVersion } from "../../platform/useAppVersion";
import { Button } from "../../shared/ui/Button";
import { aboutUpdates, type UpdateView } from "./aboutUpdates";

function statusText({ status, update, error }: UpdateView): string {
  switch (status) {
    case "up-to-date":
      return "You’re on the latest version.";
    case "available":
      return `Version ${update?.version ?? ""} is available.`;
    case "installing":
      return "Installing the update…";
    case "error":
      return `Couldn’t check for updates: ${error || "unknown error"}`;
    case "idle":
    case "checking":
      return "Updates are checked when the app starts and every 6 hours.";
  }
}

const timeOfDay = (at: number) => new Date(at).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });

/** The About page of the settings dialog: the version, update checks and the legal pages. */
export function AboutSection() {
  const bridge = useBridge();
  const version = useAppVersion();
  const state = aboutUpdates().useUpdates();
  const { status, update, checkedAt } = state;
  const checked = checkedAt !== null && status !== "checking" ? ` Last checked ${timeOfDay(checkedAt)}.` : "";
  return (
    <div className="vl-settings-page vl-about" data-testid="settings-about">
      <h2 className="vl-settings-heading">About</h2>
      <p className="vl-about-version">
        Velloran <span data-testid="settings-about-version">{version ?? "…"}</span>
      </p>
      <div className="vl-about-actions">
        <Button
          data-testid="settings-check-updates"
          loading={status === "checking"}
          disabled={status === "installing"}
          onClick={() => void aboutUpdates().check(bridge.updater)}
        >
          Check for updates
        </Button>
        {status === "available" && update && (
          <Button variant="primary" data-testid="settings-install-update" onClick={() => void aboutUpdates().install()}>
            Restart to update to {update.version}
          </Button>
        )}
      </div>
      <p className="vl-about-status" data-testid="settings-update-status">
        {statusText(state)}
        {checked}
      </p>
      <p className="vl-about-legal">
        <ExternalLinkButton to="privacy" testId="settings-privacy">
          Privacy Policy
        </ExternalLinkButton>
        {" · "}
        <ExternalLinkButton to="terms" testId="settings-terms">
          Terms of Service
        </ExternalLinkButton>
        {" · "}
        <ExternalLinkButton to="userAgreement" testId="settings-user-agreement">
          User Agreement
        </ExternalLinkButton>
      </p>
    </div>
  );
}
