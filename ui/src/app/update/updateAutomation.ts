// Only loaded when the web view is driven by automation: lets end-to-end tests show the update
// notice for an offer of their own (a build without an update key never finds one), with an
// install whose progress they report and which never restarts.
import { useUpdateStore, type UpdateState } from "./updateStore";

interface UpdateAutomation {
  offer(version: string): void;
  progress(downloaded: number, total: number | null): void;
  state(): Omit<UpdateState, "update"> & { version: string | null };
}

declare global {
  interface Window {
    __vlUpdates?: UpdateAutomation;
  }
}

export function exposeUpdates(): void {
  let report: (downloaded: number, total: number | null) => void = () => undefined;
  window.__vlUpdates = {
    offer: (version) =>
      useUpdateStore.setState({
        status: "available",
        error: null,
        update: {
          version,
          notes: "",
          install: (progress = () => undefined) => {
            report = progress;
            return new Promise(() => undefined);
          },
        },
      }),
    progress: (downloaded, total) => report(downloaded, total),
    state: () => {
      const { update, ...rest } = useUpdateStore.getState();
      return { ...rest, version: update?.version ?? null };
    },
  };
}
