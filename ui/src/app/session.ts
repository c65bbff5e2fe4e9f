import { create } from "zustand";
import type { Bridge } from "../platform/bridgeTypes";

// The session state the guards and the boot route read. The session actions (sign-in, refresh,
// offline resume, sign-out) fill it; until they are here, boot only tells a device with a
// stored refresh token that cannot reach the service from one that has none.

export type SessionStatus = "booting" | "signedIn" | "signedOut";
export type EncryptionState = "needsSetup" | "locked" | "unlocked";

export interface SessionState {
  status: SessionStatus;
  encryption: EncryptionState | null;
  bootError: "network" | null;
  sessionEnded: boolean;
  user: { id: string } | null;
}

export const initialSession: SessionState = {
  status: "booting",
  encryption: null,
  bootError: null,
  sessionEnded: false,
  user: null,
};

export const useSessionStore = create<SessionState>(() => ({ ...initialSession }));

const REFRESH_TOKEN_KEY = "vl.refreshToken";

/** Starts the session; never fails: signed out, or booting with a network error. */
export async function bootSession(bridge: Bridge, baseUrl: string): Promise<void> {
  useSessionStore.setState({ status: "booting", bootError: null });
  const token = await bridge.secureStore.get(REFRESH_TOKEN_KEY).catch(() => null);
  if (!token) {
    useSessionStore.setState({ status: "signedOut", user: null, sessionEnded: false });
    return;
  }
  try {
    await fetch(new URL("/v1/auth/refresh", baseUrl), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ refreshToken: token }),
    });
  } catch {
    useSessionStore.setState({ bootError: "network" });
    return;
  }
  useSessionStore.setState({ status: "signedOut", user: null, sessionEnded: false });
}
