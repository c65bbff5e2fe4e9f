import { create } from "zustand";
import type { MfaChallenge, User } from "../shared/api/records";

export type SessionStatus = "booting" | "signedIn" | "signedOut";
export type EncryptionState = "needsSetup" | "locked" | "unlocked";

export interface SessionState {
  status: SessionStatus;
  bootError: "network" | null;
  user: User | null;
  encryption: EncryptionState | null;
  /** Held in memory only; the token store writes it. */
  accessToken: string | null;
  sessionEnded: boolean;
  offline: boolean;
}

export const initialSession: SessionState = {
  status: "booting",
  bootError: null,
  user: null,
  encryption: null,
  accessToken: null,
  sessionEnded: false,
  offline: false,
};

export const useSessionStore = create<SessionState>(() => ({ ...initialSession }));

export interface WaitingChallenge {
  challenge: (MfaChallenge & { email: string }) | null;
}

export const useMfaChallengeStore = create<WaitingChallenge>(() => ({ challenge: null }));

let password: string | null = null;

/** The password of the last e-mail sign-in or sign-up, in memory only. */
export const rememberedPassword = {
  remember: (value: string) => {
    password = value;
  },
  get: () => password,
  forget: () => {
    password = null;
  },
};
