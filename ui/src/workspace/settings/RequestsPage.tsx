import { useState, type ReactNode } from "react";
import { useBridge } from "../../platform/BridgeContext";
import { settingsActions, useSettingsStore } from "../../shared/settings/settings";
import { Switch } from "../../shared/ui/Switch";
import { TextField } from "../../shared/ui/TextField";
import { parseTimeoutInput } from "./timeoutInput";

function SwitchRow({ label, hint, id, children }: { label: string; hint: string; id: string; children: ReactNode }) {
  return (
    <div className="vl-settings-row">
      <div className="vl-settings-row-text">
        <label htmlFor={id}>{label}</label>
        <span className="vl-settings-row-hint">{hint}</span>
      </div>
      {children}
    </div>
  );
}

export function RequestsPage() {
  const { capabilities } = useBridge();
  const requests = useSettingsStore((s) => s.requests);
  const [draft, setDraft] = useState<string | null>(null);
  // A typed value that was not kept is said under the field until the next edit.
  const [refused, setRefused] = useState(false);

  const commitTimeout = () => {
    if (draft === null) return;
    const timeoutMs = parseTimeoutInput(draft);
    if (timeoutMs !== null) settingsActions.setRequestDefaults({ timeoutMs });
    setRefused(timeoutMs === null);
    setDraft(null);
  };

  return (
    <div className="vl-settings-page" data-testid="settings-requests">
      <h2 className="vl-settings-heading">Requests</h2>
      <TextField
        label="Default request timeout (ms)"
        hint="Used when a request doesn't set its own timeout. 30000 by default."
        type="number"
        min={1}
        max={600000}
        data-testid="settings-default-timeout"
        error={refused ? `Not saved: enter a whole number from 1 to 600000. The timeout stays ${requests.timeoutMs} ms.` : undefined}
        value={draft ?? String(requests.timeoutMs)}
        onChange={(event) => {
          setDraft(event.target.value);
          setRefused(false);
        }}
        onBlur={commitTimeout}
        onKeyDown={(event) => {
          if (event.key === "Enter") commitTimeout();
        }}
      />
      <SwitchRow
        id="settings-default-ssl"
        label="SSL certificate verification"
        hint="When off, no request verifies certificates (useful for self-signed local servers)."
      >
        <Switch
          id="settings-default-ssl"
          testId="settings-default-ssl"
          checked={capabilities.canDisableSsl ? requests.verifySsl : true}
          disabled={!capabilities.canDisableSsl}
          onChange={(verifySsl) => settingsActions.setRequestDefaults({ verifySsl })}
        />
      </SwitchRow>
      <SwitchRow
        id="settings-history-responses"
        label="Save responses in history"
        hint="Keeps the first 64 KB of each response with its history entry, on this device only. When off, history keeps only the status, headers, size and time."
      >
        <Switch
          id="settings-history-responses"
          testId="settings-history-responses"
          checked={requests.saveResponses}
          onChange={(saveResponses) => settingsActions.setRequestDefaults({ saveResponses })}
        />
      </SwitchRow>
    </div>
  );
}
