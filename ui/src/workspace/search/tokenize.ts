// How the search splits texts into terms.

/** Word splitting of names, paths, methods and query words: at white space and punctuation. */
export const WORD_SEPARATORS = /[\n\r\s\p{Z}\p{P}]+/u;

export function splitWords(text: string): string[] {
  return text.split(WORD_SEPARATORS).filter((word) => word !== "");
}

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;
const URL_SEPARATORS = /[\s/.?&=\-:#{}]+/;

/** The URL's words: without its scheme, lower-cased, split at blanks and / . ? & = - : # { }. */
export function tokenizeUrl(url: string): string[] {
  return url
    .replace(SCHEME, "")
    .toLowerCase()
    .split(URL_SEPARATORS)
    .filter((part) => part !== "");
}

/** The whole URL as typed, and without its scheme, so that typing its beginning finds it. */
export function urlFieldTerms(url: string): string[] {
  const trimmed = url.trim();
  if (!trimmed) return [];
  const bare = trimmed.replace(SCHEME, "");
  return bare && bare !== trimmed ? [trimmed, bare] : [trimmed];
}
