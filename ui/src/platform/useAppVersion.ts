import { useEffect, useState } from "react";
import { knownAppVersion, rememberAppVersion } from "./appVersion";
import { useBridge } from "./BridgeContext";
import type { Bridge } from "./bridgeTypes";

// `app_info` is asked once per bridge, however many places show the version.
const asked = new WeakMap<Bridge, Promise<string | null>>();

function versionOf(bridge: Bridge): Promise<string | null> {
  let pending = asked.get(bridge);
  if (!pending) {
    pending = bridge.app.info().then(
      (info) => {
        rememberAppVersion(bridge, info.version);
        return info.version;
      },
      () => null,
    );
    asked.set(bridge, pending);
  }
  return pending;
}

/**
 * The program's version from `app_info`: known from the first frame once anything has asked (the
 * session asks at start), else null until the host has answered, and when it fails.
 */
export function useAppVersion(): string | null {
  const bridge = useBridge();
  const [version, setVersion] = useState<string | null>(() => knownAppVersion(bridge));
  useEffect(() => {
    let live = true;
    void versionOf(bridge).then((known) => live && known !== null && setVersion(known));
    return () => {
      live = false;
    };
  }, [bridge]);
  return version;
}
