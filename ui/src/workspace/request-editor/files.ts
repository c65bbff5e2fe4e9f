import { useCallback, useEffect, useState } from "react";
import { useBridge } from "../../platform/BridgeContext";
import { useToast } from "../../shared/ui/Toast";

export const PICK_FAILED = "Couldn't open the file picker";
export const FILE_NOT_FOUND = "File not found on this device";

/** The text after the last slash or backslash. */
export function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/** Picks a file through the host: its path, or null when the pick was cancelled or failed (with a toast). */
export function usePickFile(): () => Promise<string | null> {
  const bridge = useBridge();
  const { toast } = useToast();
  return useCallback(async () => {
    try {
      return (await bridge.files.pickFile())?.path ?? null;
    } catch {
      toast(PICK_FAILED, "danger");
      return null;
    }
  }, [bridge, toast]);
}

/**
 * The paths among `paths` that the host reports missing. Asked again whenever the list changes;
 * a failed check marks nothing, and an answer for an older list is dropped.
 */
export function useMissingFiles(paths: readonly string[]): ReadonlySet<string> {
  const bridge = useBridge();
  const key = JSON.stringify(paths);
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
  }, [bridge, key]);
  return missing.key === key ? missing.paths : EMPTY;
}

const EMPTY: ReadonlySet<string> = new Set();
