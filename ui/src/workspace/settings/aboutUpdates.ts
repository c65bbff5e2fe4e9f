// The About page reaches the update store, which lives at the root, through this seam.
import type { Bridge } from "../../platform/bridgeTypes";

/** What the page shows of the update store. */
export interface UpdateView {
  status: "idle" | "checking" | "up-to-date" | "available" | "installing" | "error";
  update: { version: string } | null;
  error: string | null;
  checkedAt: number | null;
}

/** The update store and its actions, handed in by the root's update module. */
export interface AboutUpdates {
  useUpdates(): UpdateView;
  check(updater: Bridge["updater"]): Promise<void>;
  install(): Promise<void>;
}

const idle: UpdateView = { status: "idle", update: null, error: null, checkedAt: null };
let updates: AboutUpdates = { useUpdates: () => idle, check: async () => undefined, install: async () => undefined };

export function connectAboutUpdates(given: AboutUpdates): void {
  updates = given;
}

export const aboutUpdates = () => updates;
