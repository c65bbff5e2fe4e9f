import type { SyncSnapshot } from "../sync/workspaceStore";

/** What the status bar shows of the workspace store's sync state, and which retry its button runs. */
export type SyncView =
  | { kind: "saving"; text: "Saving…" }
  | { kind: "loading"; text: "Loading…" }
  | { kind: "offline"; text: "Offline —"; retry: "retryNow" | "retry" }
  | { kind: "error"; text: "Sync error —"; retry: "retry" }
  | { kind: "synced"; text: "Synced" };

export function syncView({ status, lastErrorCode }: Pick<SyncSnapshot, "status" | "lastErrorCode">): SyncView {
  switch (status) {
    case "saving":
      return { kind: "saving", text: "Saving…" };
    case "loading":
      return { kind: "loading", text: "Loading…" };
    case "offline":
      return { kind: "offline", text: "Offline —", retry: "retryNow" };
    case "error":
      return lastErrorCode === "NETWORK_ERROR"
        ? { kind: "offline", text: "Offline —", retry: "retry" }
        : { kind: "error", text: "Sync error —", retry: "retry" };
    case "idle":
      return { kind: "synced", text: "Synced" };
    default: {
      const never: never = status;
      return never;
    }
  }
}
