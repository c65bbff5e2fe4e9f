import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { invoke, listen } from "./platform/ipc";

interface AppInfo {
  version: string;
  platform: string;
  deviceName: string;
  updatesEnabled: boolean;
}

// A minimal first screen: it proves the page, the policy and the IPC path work end to end.
function Root() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [links, setLinks] = useState<string[]>([]);

  useEffect(() => {
    invoke<AppInfo>("app_info").then(setInfo, (e) => setError(String(e)));
    let unlisten: (() => Promise<void>) | undefined;
    listen("deep-link://new-url", (payload) => {
      if (Array.isArray(payload)) setLinks((old) => [...old, ...payload.map(String)]);
    }).then((u) => {
      unlisten = u;
      return invoke<string[] | null>("deep_link.get_current").then((current) => {
        if (current) setLinks((old) => [...old, ...current]);
      });
    }, () => undefined);
    return () => void unlisten?.();
  }, []);

  return (
    <main data-testid="boot-screen">
      <h1>Velloran</h1>
      {info && (
        <p data-testid="app-info">
          {info.version} on {info.platform} ({info.deviceName})
        </p>
      )}
      {error && <p role="alert">{error}</p>}
      <ul data-testid="deep-links">
        {links.map((link, i) => (
          <li key={i}>{link}</li>
        ))}
      </ul>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);

// Show the window once the first screen is on its way, on the next turn of the event loop.
setTimeout(() => {
  invoke("window.show")
    .then(() => invoke("window.set_focus"))
    .catch(() => undefined);
}, 0);
