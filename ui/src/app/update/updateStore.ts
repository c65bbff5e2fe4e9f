// When the program looks for an update, what it found, and the install's progress. The host's
// updater does the fetching and checking; this store only follows it.
import { create } from "zustand";
import type { AvailableUpdate, Bridge } from "../../platform/bridgeTypes";

export type UpdateStatus = "idle" | "checking" | "up-to-date" | "available" | "installing" | "error";

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

export interface UpdateState {
  status: UpdateStatus;
  update: AvailableUpdate | null;
  progress: UpdateProgress | null;
  error: string | null;
  checkedAt: number | null;
  dismissedVersion: string | null;
}

const initial: UpdateState = { status: "idle", update: null, progress: null, error: null, checkedAt: null, dismissedVersion: null };

export const useUpdateStore = create<UpdateState>(() => initial);

/** For tests: the store as at start. */
export function resetUpdateStore(): void {
  useUpdateStore.setState(initial, true);
}

/** The text of a failure, whatever the host or the bridge rejected with. */
export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

const busy = (status: UpdateStatus) => status === "checking" || status === "installing";

export async function checkForUpdate(updater: Bridge["updater"], manual = false): Promise<void> {
  if (busy(useUpdateStore.getState().status)) return;
  useUpdateStore.setState({ status: "checking", error: null });
  try {
    const update = await updater.check();
    // Only a check that still runs has its answer: one never starts or ends during an install.
    if (useUpdateStore.getState().status !== "checking") return;
    useUpdateStore.setState((s) => ({
      status: update ? "available" : "up-to-date",
      update,
      checkedAt: Date.now(),
      dismissedVersion: manual ? null : s.dismissedVersion,
    }));
  } catch (failure) {
    if (useUpdateStore.getState().status !== "checking") return;
    // An automatic check that fails shows nothing.
    useUpdateStore.setState({ status: manual ? "error" : "idle", error: failureText(failure), checkedAt: Date.now() });
  }
}

/** Downloads and installs the update found; the program restarts when it succeeds. Only an offer is installed, never during a check. */
export async function installUpdate(): Promise<void> {
  const { update, status } = useUpdateStore.getState();
  if (!update || status !== "available") return;
  useUpdateStore.setState({ status: "installing", progress: { downloaded: 0, total: null }, error: null });
  try {
    await update.install((downloaded, total) => useUpdateStore.setState({ progress: { downloaded, total } }));
  } catch (failure) {
    useUpdateStore.setState({ status: "available", progress: null, error: failureText(failure) });
  }
}

/** Later: the notice stays away for this version until a manual check. */
export function dismissUpdate(): void {
  const { update } = useUpdateStore.getState();
  if (update) useUpdateStore.setState({ dismissedVersion: update.version });
}

const MB = 1048576;
export const megabytes = (bytes: number) => `${(bytes / MB).toFixed(1)} MB`;

/** "Downloading …", "Downloading 3.0 MB" or "Downloading 3.0 MB of 12.5 MB". */
export function downloadText(progress: UpdateProgress | null): string {
  if (!progress || progress.downloaded === 0) return "Downloading …";
  const total = progress.total === null ? "" : ` of ${megabytes(progress.total)}`;
  return `Downloading ${megabytes(progress.downloaded)}${total}`;
}
