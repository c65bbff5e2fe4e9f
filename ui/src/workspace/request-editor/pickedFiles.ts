// Which files were picked for which request on this device. The host sends any file picked on
// this device, for whatever request, so a request shared by another member may name a file the
// user once picked for another one: the body editor marks the files a request names that were
// not picked for it here. Kept in this device's storage, the newest picks last.
const KEY = "vl.uploadPicks";
/** Picks kept; the oldest go first. */
const MAX_PICKS = 5000;

type Pick = [requestId: string, path: string];

function read(): Pick[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(KEY) ?? "[]");
    return Array.isArray(value) ? value.filter((p): p is Pick => Array.isArray(p) && p.length === 2 && p.every((t) => typeof t === "string")) : [];
  } catch {
    return [];
  }
}

function write(picks: readonly Pick[]): void {
  try {
    localStorage.setItem(KEY, JSON.stringify(picks.slice(-MAX_PICKS)));
  } catch {
    // Storage full or refused: the marks show again, nothing else is lost.
  }
}

export function recordPick(requestId: string, path: string): void {
  write([...read().filter(([id, p]) => id !== requestId || p !== path), [requestId, path]]);
}

/** The paths picked for the request on this device. */
export function pickedFor(requestId: string): ReadonlySet<string> {
  return new Set(read().flatMap(([id, path]) => (id === requestId ? [path] : [])));
}

/** A saved draft or a copy keeps the picks of the tab it came from. */
export function carryPicks(fromId: string, toId: string): void {
  const picks = read();
  write([...picks, ...picks.filter(([id]) => id === fromId).map(([, path]): Pick => [toId, path])]);
}
