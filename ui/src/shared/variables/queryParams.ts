import type { KeyValueRow } from "../records/rows";
import { newId } from "./ids";

// Keeping a request's URL and its query-parameter rows in step. Nothing is percent-encoded or
// decoded here; encoding happens when the request is built.

export interface UrlParts {
  base: string;
  /** null when the URL has no question mark. */
  query: string | null;
  /** null when the URL has no number sign. */
  fragment: string | null;
}

export interface QueryPair {
  key: string;
  value: string;
}

export function splitUrl(url: string): UrlParts {
  const hash = url.indexOf("#");
  const beforeFragment = hash === -1 ? url : url.slice(0, hash);
  const fragment = hash === -1 ? null : url.slice(hash + 1);
  const question = beforeFragment.indexOf("?");
  if (question === -1) return { base: beforeFragment, query: null, fragment };
  return { base: beforeFragment.slice(0, question), query: beforeFragment.slice(question + 1), fragment };
}

export function parseQueryString(query: string): QueryPair[] {
  return query
    .split("&")
    .filter((piece) => piece !== "")
    .map((piece) => {
      const equals = piece.indexOf("=");
      return equals === -1 ? { key: piece, value: "" } : { key: piece.slice(0, equals), value: piece.slice(equals + 1) };
    });
}

export function buildQueryString(rows: readonly KeyValueRow[]): string {
  return rows
    .filter((row) => row.enabled && (row.key !== "" || row.value !== ""))
    .map((row) => (row.value === "" ? row.key : `${row.key}=${row.value}`))
    .join("&");
}

/**
 * The parameter rows after the user edited the URL: one enabled row per query pair, the i-th
 * keeping the id and description of the i-th old enabled row, then the old disabled rows.
 */
export function paramsFromUrl(url: string, rows: readonly KeyValueRow[], makeId: () => string = newId): KeyValueRow[] {
  const enabled = rows.filter((row) => row.enabled);
  const pairs = parseQueryString(splitUrl(url).query ?? "");
  const fromUrl = pairs.map((pair, i): KeyValueRow => {
    const old = enabled[i];
    return { id: old?.id ?? makeId(), key: pair.key, value: pair.value, description: old?.description ?? "", enabled: true };
  });
  return [...fromUrl, ...rows.filter((row) => !row.enabled)];
}

/** The URL after the user edited the parameter table: old base, new query, old fragment. */
export function urlWithParams(url: string, rows: readonly KeyValueRow[]): string {
  const { base, fragment } = splitUrl(url);
  const query = buildQueryString(rows);
  return base + (query === "" ? "" : `?${query}`) + (fragment === null ? "" : `#${fragment}`);
}
