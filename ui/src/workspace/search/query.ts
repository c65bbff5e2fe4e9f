// The palette's query: the filters method: and in: taken out of the typed text.
import { splitWords } from "./tokenize";

export interface SearchQuery {
  /** Upper case. */
  methods: string[];
  /** Lower case; a collection name passes when it begins with one of them. */
  collections: string[];
  text: string;
}

const FILTER = /(^|\s)(method|in):(?:"([^"]*)"?|(\S*))/gi;

export function parseSearchQuery(input: string): SearchQuery {
  const methods: string[] = [];
  const collections: string[] = [];
  const rest = input.replace(FILTER, (_all, before: string, keyword: string, quoted: string | undefined, bare: string | undefined) => {
    const value = (quoted ?? bare ?? "").trim();
    if (value) {
      if (keyword.toLowerCase() === "method") methods.push(value.toUpperCase());
      else collections.push(value.toLowerCase());
    }
    return `${before} `;
  });
  return { methods, collections, text: rest.replace(/\s+/g, " ").trim() };
}

/** The text's blank-separated pieces that hold at least one word. */
export function queryTerms(text: string): string[] {
  return text.split(" ").filter((piece) => splitWords(piece).length > 0);
}
