import { useEffect, useState } from "react";
import { knownAppVersion, rememberAppVersion } from "./appVersion";
import { useBridge } from "./BridgeContext";

/**
 * The program's version from `app_info`: known from the first frame once anything has asked
 * (the session asks at start), else empty until the host has answered, and when it fails.
 */
export function useAppVersion(): string {
  const bridge = useBridge();
  const [version, setVersion] = useState(() => knownAppVersion() ?? "");
  useEffect(() => {
    let live = true;
    bridge.app.info().then(
      (info) => {
        rememberAppVersion(info.version);
        if (live) setVersion(info.version);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);
  return version;
}
