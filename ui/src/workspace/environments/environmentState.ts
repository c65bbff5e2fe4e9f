// What the environment store holds in memory, forgotten at sign-out.
import { create } from "zustand";
import type { EnvironmentPayload } from "../../shared/records/environmentPayload";
import { resetOnSignOut } from "../../shared/signOutResets";

export const defaultGlobals: EnvironmentPayload = Object.freeze({ schemaVersion: 1, name: "Globals", variables: [] });

export interface Owner {
  userId: string;
  workspaceId: string;
}

export interface EnvironmentState {
  owner: Owner | null;
  activeEnvId: string | null;
  globals: EnvironmentPayload;
}

const initialState: EnvironmentState = { owner: null, activeEnvId: null, globals: defaultGlobals };

export const useEnvironmentStore = create<EnvironmentState>(() => initialState);

/** Sign-out and the end of a session: nothing of the user's stays in memory. */
export function resetEnvironments(): void {
  useEnvironmentStore.setState(initialState, true);
}
resetOnSignOut("environments", resetEnvironments);
