// The program's version as a bridge's `app_info` last gave it. It does not change while the
// program runs, so a screen can show it from its first frame once anything has asked.
import type { Bridge } from "./bridgeTypes";

const known = new WeakMap<Bridge, string>();

export const knownAppVersion = (bridge: Bridge): string | null => known.get(bridge) ?? null;

export function rememberAppVersion(bridge: Bridge, version: string): void {
  known.set(bridge, version);
}
