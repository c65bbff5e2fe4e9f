import { memo, useState, type ReactNode } from "react";
import type { RequestSettings } from "../../shared/records/requestSettings";
import type { Capabilities } from "../../platform/capabilities";
import { Switch } from "../../shared/ui/Switch";
import { maxRedirectsFromInput, timeoutFromInput } from "./settingsValues";

export interface SettingsSectionProps {
  settings: RequestSettings;
  onChange: (settings: RequestSettings) => void;
  /** The application's default timeout from the settings record. */
  defaultTimeoutMs: number;
  capabilities: Pick<Capabilities, "canDisableSsl" | "canControlRedirects">;
  readOnly?: boolean;
}

const BROWSER_DECIDES = " Always on in the web app: the browser decides.";
const DEFAULT_MARK = " (default)";
const DEFAULT_REDIRECTS = 10;

type SwitchKey = "followRedirects" | "verifySsl" | "encodeUrl";
const SWITCHES: readonly { key: SwitchKey; title: string; description: string; testId: string }[] = [
  {
    key: "followRedirects",
    title: "Automatically follow redirects",
    description: "Follow HTTP 3xx responses as redirects.",
    testId: "settings-follow-redirects",
  },
  {
    key: "verifySsl",
    title: "Enable SSL certificate verification",
    description: "Verify SSL certificates when sending a request.",
    testId: "settings-verify-ssl",
  },
  {
    key: "encodeUrl",
    title: "Encode URL automatically",
    description: "Percent-encode characters in the URL path and query.",
    testId: "settings-encode-url",
  },
];

export const SettingsSection = memo(function SettingsSection({ settings, onChange, defaultTimeoutMs, capabilities, readOnly = false }: SettingsSectionProps) {
  const set = (change: Partial<RequestSettings>) => onChange({ ...settings, ...change });
  const forcedOn = (key: SwitchKey) =>
    (key === "verifySsl" && !capabilities.canDisableSsl) || (key === "followRedirects" && !capabilities.canControlRedirects);

  return (
    <div className="vl-request-settings" data-testid="request-settings">
      {SWITCHES.map(({ key, title, description, testId }) => {
        const forced = forcedOn(key);
        const on = forced || settings[key];
        return (
          <SettingRow
            key={key}
            id={testId}
            title={title}
            description={`${description}${on ? DEFAULT_MARK : ""}${forced ? BROWSER_DECIDES : ""}`}
          >
            <Switch id={testId} checked={on} onChange={(value) => set({ [key]: value })} disabled={forced || readOnly} testId={testId} ariaLabel={title} />
          </SettingRow>
        );
      })}
      <SettingRow
        id="settings-max-redirects"
        title="Maximum number of redirects"
        description={`0–50${settings.maxRedirects === DEFAULT_REDIRECTS ? DEFAULT_MARK : ""}`}
      >
        <NumberInput
          id="settings-max-redirects"
          value={settings.maxRedirects}
          parse={(text) => maxRedirectsFromInput(text, settings.maxRedirects)}
          onValue={(maxRedirects) => set({ maxRedirects })}
          disabled={!capabilities.canControlRedirects || readOnly}
          min={0}
          max={50}
        />
      </SettingRow>
      <SettingRow
        id="settings-timeout"
        title="Request timeout (ms)"
        description={`Leave empty to use the app default (${defaultTimeoutMs} ms).`}
      >
        <NumberInput
          id="settings-timeout"
          value={settings.timeoutMs}
          parse={(text) => timeoutFromInput(text, settings.timeoutMs)}
          onValue={(timeoutMs) => set({ timeoutMs })}
          placeholder={String(defaultTimeoutMs)}
          disabled={readOnly}
          min={1}
          max={600_000}
        />
      </SettingRow>
    </div>
  );
});

function SettingRow({ id, title, description, children }: { id: string; title: string; description: string; children: ReactNode }) {
  return (
    <div className="vl-setting-row">
      <div className="vl-setting-text">
        <label className="vl-setting-title" htmlFor={id}>
          {title}
        </label>
        <div className="vl-setting-description">{description}</div>
      </div>
      <div className="vl-setting-control">{children}</div>
    </div>
  );
}

interface NumberInputProps<V extends number | null> {
  id: string;
  value: V;
  parse: (text: string) => V;
  onValue: (value: V) => void;
  placeholder?: string;
  disabled?: boolean;
  min: number;
  max: number;
}

/** A number field that shows what is typed and stores what `parse` makes of it. */
function NumberInput<V extends number | null>({ id, value, parse, onValue, placeholder, disabled, min, max }: NumberInputProps<V>) {
  // The typed text stays while the stored value is the one it gave; a change from elsewhere
  // (undo, Use theirs) or leaving the field shows the stored value again.
  const [typed, setTyped] = useState<{ text: string; value: V } | null>(null);
  const text = typed !== null && typed.value === value ? typed.text : value === null ? "" : String(value);
  return (
    <input
      id={id}
      type="number"
      className="vl-kv-input vl-setting-number"
      inputMode="numeric"
      min={min}
      max={max}
      value={text}
      placeholder={placeholder}
      disabled={disabled}
      data-testid={id}
      onChange={(event) => {
        const next = parse(event.target.value);
        setTyped({ text: event.target.value, value: next });
        if (next !== value) onValue(next);
      }}
      onBlur={() => setTyped(null)}
    />
  );
}
