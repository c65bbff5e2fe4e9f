const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * Percent-encodes like a URI component: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) becomes its
 * UTF-8 bytes as %XX. `encodeURIComponent` throws on a lone surrogate, which any edited text may
 * hold; such a unit is encoded as U+FFFD, the way UTF-8 encoders treat it.
 */
export function encodeUriComponent(text: string): string {
  return encodeURIComponent(text.replace(LONE_SURROGATE, "\uFFFD"));
}
