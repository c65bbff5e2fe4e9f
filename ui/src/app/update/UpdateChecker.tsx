import { useEffect } from "react";
import { useBridge } from "../../platform/BridgeContext";
import { checkForUpdate } from "./updateStore";

export const FIRST_CHECK_MS = 10_000;
export const CHECK_EVERY_MS = 21_600_000;

/** Mounted once at the root: looks for an update soon after start, then every 6 hours. */
export function UpdateChecker() {
  const bridge = useBridge();
  useEffect(() => {
    const check = () => void checkForUpdate(bridge.updater);
    const first = setTimeout(check, FIRST_CHECK_MS);
    const every = setInterval(check, CHECK_EVERY_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [bridge]);
  return null;
}
