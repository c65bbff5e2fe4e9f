import { encodeUriComponent } from "../shared/variables/uriComponent";
import { URL_SCHEME } from "../shared/variables/pathVariables";
import { splitUrl } from "../shared/variables/queryParams";

// The URL text of a request as it is built: scheme, percent-encoding and appended query pairs.

/** The URL unchanged when it starts with a scheme and two slashes, else with "http://" before it. */
export function withScheme(url: string): string {
  return URL_SCHEME.test(url) ? url : `http://${url}`;
}

// Characters left as they are in path, query and fragment; everything else is percent-encoded.
const NOT_KEPT = /[^A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%]/gu;

/**
 * Percent-encodes path, query and fragment, leaving the authority and existing escapes alone:
 * a percent sign that starts no escape becomes %25, a blank %20, other characters their UTF-8 bytes.
 */
export function percentEncodeUrl(url: string): string {
  const start = URL_SCHEME.exec(url)?.[0].length ?? 0;
  const cut = url.slice(start).search(/[/?#]/);
  if (cut === -1) return url;
  const authorityEnd = start + cut;
  const rest = url
    .slice(authorityEnd)
    .replace(/%(?![0-9A-Fa-f]{2})/g, "%25")
    .replace(NOT_KEPT, (ch) => encodeUriComponent(ch));
  return url.slice(0, authorityEnd) + rest;
}

/** Appends `key=value`, each encoded as a URI component, to the query, before any fragment. */
export function appendQueryPair(url: string, key: string, value: string): string {
  const { base, query, fragment } = splitUrl(url);
  const pair = `${encodeUriComponent(key)}=${encodeUriComponent(value)}`;
  const newQuery = query ? `${query}&${pair}` : pair;
  return `${base}?${newQuery}${fragment === null ? "" : `#${fragment}`}`;
}
