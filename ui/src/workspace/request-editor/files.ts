import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { useBridge } from "../../platform/BridgeContext";
import { useToast } from "../../shared/ui/Toast";
import { pickedFor, recordPick } from "./pickedFiles";

export const PICK_FAILED = "Couldn't open the file picker";
export const FILE_NOT_FOUND = "File not found on this device";

export const FILE_NOT_PICKED_HERE = "Not picked for this request on this device";

// Every pick counts: a file picked again may be back on the device, so the marks are asked for anew.
let picks = 0;
const pickListeners = new Set<() => void>();
const onPick = (listener: () => void) => {
  pickListeners.add(listener);
  return () => void pickListeners.delete(listener);
};
const picksSoFar = () => picks;

/**
 * Picks a file for the request through the host: its path, kept as picked for that request on
 * this device, or null when the pick was cancelled or failed (with a toast).
 */
export function usePickFile(requestId: string): () => Promise<string | null> {
  const bridge = useBridge();
  const { toast } = useToast();
  return useCallback(async () => {
    try {
      const path = (await bridge.files.pickFile())?.path ?? null;
      if (path !== null) {
        recordPick(requestId, path);
        picks += 1;
        for (const listener of pickListeners) listener();
      }
      return path;
    } catch {
      toast(PICK_FAILED, "danger");
      return null;
    }
  }, [bridge, toast, requestId]);
}

/** What the body editor says of the files a request names. */
export interface BodyFileMarks {
  requestId: string;
  /** Paths the host reported missing or never picked on this device. */
  missing: ReadonlySet<string>;
  /** Paths usable here but not picked for this request on this device: the host would send them all the same. */
  unpicked: ReadonlySet<string>;
}

export function useBodyFileMarks(requestId: string, paths: readonly string[]): BodyFileMarks {
  const missing = useMissingFiles(paths);
  const unpicked = useMemo(() => {
    const picked = pickedFor(requestId);
    return new Set(paths.filter((path) => !picked.has(path) && !missing.has(path)));
  }, [requestId, paths, missing]);
  return { requestId, missing, unpicked };
}

/**
 * The paths among `paths` that the host reports missing. Asked again whenever the list changes and
 * after every pick; a failed check marks nothing, and an answer for an older list is dropped.
 */
export function useMissingFiles(paths: readonly string[]): ReadonlySet<string> {
  const bridge = useBridge();
  const key = JSON.stringify(paths);
  const pick = useSyncExternalStore(onPick, picksSoFar);
  const [missing, setMissing] = useState<{ key: string; paths: ReadonlySet<string> }>({ key: "[]", paths: new Set() });
  useEffect(() => {
    const list = JSON.parse(key) as string[];
    if (list.length === 0) return;
    let current = true;
    bridge.files.exists(list).then(
      (exists) => {
        if (current) setMissing({ key, paths: new Set(list.filter((_, i) => exists[i] === false)) });
      },
      () => {
        if (current) setMissing({ key, paths: new Set() });
      },
    );
    return () => {
      current = false;
    };
  }, [bridge, key, pick]);
  return missing.key === key ? missing.paths : EMPTY;
}

const EMPTY: ReadonlySet<string> = new Set();
