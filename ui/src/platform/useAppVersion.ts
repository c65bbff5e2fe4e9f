import { useEffect, useState } from "react";
import { useBridge } from "./BridgeContext";
import type { Bridge } from "./bridgeTypes";

// `app_info` is asked once per bridge, however many places show the version.
const asked = new WeakMap<Bridge, Promise<string | null>>();

function versionOf(bridge: Bridge): Promise<string | null> {
  let pending = asked.get(bridge);
  if (!pending) {
    pending = bridge.app.info().then(
      (info) => info.version,
      () => null,
    );
    asked.set(bridge, pending);
  }
  return pending;
}

/** The program's version from `app_info`: null until the host has answered, and when it fails. */
export function useAppVersion(): string | null {
  const bridge = useBridge();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void versionOf(bridge).then((known) => live && setVersion(known));
    return () => {
      live = false;
    };
  }, [bridge]);
  return version;
}
