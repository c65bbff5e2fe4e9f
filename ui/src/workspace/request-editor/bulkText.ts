import type { KeyValueRow } from "../../shared/records/rows";

/** The rows as text: one "key:value" line per row with a key or a value, "//" in front when disabled. */
export function rowsToBulkText(rows: readonly KeyValueRow[]): string {
  return rows
    .filter((row) => row.key !== "" || row.value !== "")
    .map((row) => `${row.enabled ? "" : "//"}${row.key}:${row.value}`)
    .join("\n");
}

/**
 * Rows read back from bulk text. A row keeps the id and description of the first old row with
 * the same key that no earlier line has taken.
 */
export function bulkTextToRows(text: string, old: readonly KeyValueRow[], makeId: () => string): KeyValueRow[] {
  const used = new Set<number>();
  const rows: KeyValueRow[] = [];
  for (const rawLine of text.split(/\r?\n/)) {
    let line = rawLine.trimStart();
    if (line === "") continue;
    const enabled = !line.startsWith("//");
    if (!enabled) line = line.slice(2);
    const colon = line.indexOf(":");
    const key = (colon < 0 ? line : line.slice(0, colon)).trim();
    const value = colon < 0 ? "" : line.slice(colon + 1).trim();
    const match = old.findIndex((row, index) => !used.has(index) && row.key === key);
    if (match >= 0) used.add(match);
    const previous = match >= 0 ? old[match] : undefined;
    rows.push({ id: previous?.id ?? makeId(), key, value, description: previous?.description ?? "", enabled });
  }
  return rows;
}
