// How the search splits texts into terms.

/** Word splitting of names, paths, methods and query words: at white space and punctuation. */
const SEPARATOR = /[\n\r\s\p{Z}\p{P}]/u;
export const WORD_SEPARATORS = new RegExp(`${SEPARATOR.source}+`, "u");

/** Per ASCII character, 1 where words are split: texts of ASCII alone can be split without the expression. */
export const ASCII_SEPARATORS = Uint8Array.from({ length: 128 }, (_, code) => (SEPARATOR.test(String.fromCharCode(code)) ? 1 : 0));

export function splitWords(text: string): string[] {
  return text.split(WORD_SEPARATORS).filter((word) => word !== "");
}

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;
const URL_SEPARATORS = /[\s/.?&=\-:#{}]+/g;

/** The URL's words: without its scheme, lower-cased, split at blanks and / . ? & = - : # { }. */
export function tokenizeUrl(url: string): string[] {
  const text = urlTokenText(url);
  return text ? text.split(" ") : [];
}

/** The URL's words joined by single blanks, as the search entries keep them. */
export function urlTokenText(url: string): string {
  return url.replace(SCHEME, "").toLowerCase().replace(URL_SEPARATORS, " ").trim();
}

/** The whole URL as typed, and without its scheme, so that typing its beginning finds it. */
export function urlFieldTerms(url: string): string[] {
  const trimmed = url.trim();
  if (!trimmed) return [];
  const bare = trimmed.replace(SCHEME, "");
  return bare && bare !== trimmed ? [trimmed, bare] : [trimmed];
}
