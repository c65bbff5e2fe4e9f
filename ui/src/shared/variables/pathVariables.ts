import type { KeyValueRow } from "../records/rows";
import { newId } from "./ids";
import { encodeUriComponent } from "./uriComponent";

// Path variables: URL path segments that start with a colon and a name, such as /users/:id.

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;
const SEGMENT_NAME = /^:([A-Za-z0-9_]+)/;

export interface UrlPath {
  head: string;
  path: string;
  tail: string;
}

export function splitUrlPath(url: string): UrlPath {
  const scheme = SCHEME.exec(url)?.[0] ?? "";
  const rest = url.slice(scheme.length);
  const cut = rest.search(/[/?#]/);
  if (cut === -1 || rest[cut] !== "/") return { head: url, path: "", tail: "" };
  const afterSlash = rest.slice(cut);
  const end = afterSlash.search(/[?#]/);
  const path = end === -1 ? afterSlash : afterSlash.slice(0, end);
  return { head: scheme + rest.slice(0, cut), path, tail: afterSlash.slice(path.length) };
}

function segmentName(segment: string): string | undefined {
  return SEGMENT_NAME.exec(segment)?.[1];
}

export function pathVariableNames(url: string): string[] {
  const names = new Set<string>();
  for (const segment of splitUrlPath(url).path.split("/")) {
    const name = segmentName(segment);
    if (name !== undefined) names.add(name);
  }
  return [...names];
}

/** When several rows share a key, the last one counts. */
function lastRowByKey(rows: readonly KeyValueRow[]): Map<string, KeyValueRow> {
  return new Map(rows.map((row) => [row.key, row]));
}

/** One row per path variable of the URL, in URL order; rows of names no longer there are dropped. */
export function pathVariablesFromUrl(url: string, rows: readonly KeyValueRow[], makeId: () => string = newId): KeyValueRow[] {
  const byKey = lastRowByKey(rows);
  return pathVariableNames(url).map(
    (name) => byKey.get(name) ?? { id: makeId(), key: name, value: "", description: "", enabled: true },
  );
}

/** The URL with each known path variable replaced by its row's value; head and tail untouched. */
export function fillPathVariables(url: string, rows: readonly KeyValueRow[], encode: boolean): string {
  const { head, path, tail } = splitUrlPath(url);
  if (path === "") return url;
  const byKey = lastRowByKey(rows);
  const filled = path.split("/").map((segment) => {
    const name = segmentName(segment);
    const row = name === undefined ? undefined : byKey.get(name);
    if (name === undefined || !row) return segment;
    return (encode ? encodeUriComponent(row.value) : row.value) + segment.slice(name.length + 1);
  });
  return head + filled.join("/") + tail;
}
