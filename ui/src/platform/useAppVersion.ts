import { useEffect, useState } from "react";
import { useBridge } from "./BridgeContext";

/** The program's version from `app_info`: empty until the host has answered, and when it fails. */
export function useAppVersion(): string {
  const bridge = useBridge();
  const [version, setVersion] = useState("");
  useEffect(() => {
    let live = true;
    bridge.app.info().then(
      (info) => live && setVersion(info.version),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);
  return version;
}
