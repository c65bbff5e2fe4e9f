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
  /** The owner's stored globals have been read; until then nothing is written over them. */
  globalsLoaded: boolean;
  /** Globals were saved before that (they are `globals` meanwhile), to be written once the stored ones are read. */
  globalsSavedEarly: boolean;
}

const initialState: EnvironmentState = { owner: null, activeEnvId: null, globals: defaultGlobals, globalsLoaded: false, globalsSavedEarly: false };

export const useEnvironmentStore = create<EnvironmentState>(() => initialState);

/** Sign-out and the end of a session: nothing of the user's stays in memory. */
export function resetEnvironments(): void {
  useEnvironmentStore.setState(initialState, true);
}
resetOnSignOut("environments", resetEnvironments);
