// The workspace's search index: entries kept in step with the items, and queries over them.
import MiniSearch, { type Query } from "minisearch";
import { buildSearchEntries, entryChanged, type SearchEntry, type SearchItems } from "./entries";
import { parseSearchQuery, queryTerms, type SearchQuery } from "./query";
import { splitWords, urlFieldTerms } from "./tokenize";

export const SEARCH_FIELDS = ["name", "collectionName", "folderPath", "method", "url", "urlTokens"] as const;
export type SearchField = (typeof SEARCH_FIELDS)[number];
export const SEARCH_BOOSTS: Partial<Record<SearchField, number>> = { name: 3, collectionName: 1.5, url: 2 };
export const SEARCH_FUZZINESS = 0.2;
export const SEARCH_RESULT_LIMIT = 50;

/** The fields a query word is looked for in; the URL itself is matched by its beginning only. */
const WORD_FIELDS: SearchField[] = ["name", "collectionName", "folderPath", "method", "urlTokens"];

export interface SearchHit extends Omit<SearchEntry, "urlTokens"> {
  score: number;
  /** Per field, the indexed terms the query matched there. */
  match: Partial<Record<SearchField, string[]>>;
  queryTerms: string[];
}

export interface SearchIndex {
  readonly size: number;
  sync(items: SearchItems): void;
  search(query: string, limit?: number): SearchHit[];
}

// The URL's terms travel as one text to the index, split again at this character.
const URL_TERMS_JOIN = "\u0000";

function tokenizeField(text: string, field?: string): string[] {
  if (field === "url") return text ? text.split(URL_TERMS_JOIN) : [];
  if (field === "urlTokens") return text ? text.split(" ") : [];
  return splitWords(text);
}

const byName = new Intl.Collator(undefined, { sensitivity: "base" });

export function compareByName(a: { name: string; id: string }, b: { name: string; id: string }): number {
  return byName.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

function passes(entry: SearchEntry, query: SearchQuery): boolean {
  if (query.methods.length > 0 && !query.methods.includes(entry.method)) return false;
  if (query.collections.length === 0) return true;
  const collection = entry.collectionName.toLowerCase();
  return query.collections.some((prefix) => collection.startsWith(prefix));
}

function hit(entry: SearchEntry, score: number, match: SearchHit["match"], terms: string[]): SearchHit {
  const { urlTokens: _tokens, ...shown } = entry;
  return { ...shown, score, match, queryTerms: terms };
}

/** One query term: the beginning of the URL, or every word of it in the other fields. */
function termQuery(term: string): Query {
  return {
    combineWith: "OR",
    queries: [
      { queries: [term], fields: ["url"], prefix: true, fuzzy: false, tokenize: (text) => [text] },
      { queries: [term], fields: WORD_FIELDS, combineWith: "AND", prefix: true, fuzzy: SEARCH_FUZZINESS },
    ],
  };
}

export function createSearchIndex(): SearchIndex {
  const entries = new Map<string, SearchEntry>();
  const index = new MiniSearch<SearchEntry>({
    fields: [...SEARCH_FIELDS],
    storeFields: [],
    tokenize: tokenizeField,
    processTerm: (term) => term.toLowerCase(),
    extractField: (entry, field) => (field === "url" ? urlFieldTerms(entry.url).join(URL_TERMS_JOIN) : String(entry[field as keyof SearchEntry])),
    searchOptions: { boost: SEARCH_BOOSTS, tokenize: splitWords },
  });

  return {
    get size() {
      return entries.size;
    },

    sync(items) {
      const fresh = new Map<string, SearchEntry>();
      for (const entry of buildSearchEntries(items)) fresh.set(entry.id, entry);
      for (const id of entries.keys()) {
        if (!fresh.has(id)) {
          index.discard(id);
          entries.delete(id);
        }
      }
      const added: SearchEntry[] = [];
      for (const entry of fresh.values()) {
        const old = entries.get(entry.id);
        if (!old) added.push(entry);
        else if (entryChanged(old, entry)) index.replace(entry);
        entries.set(entry.id, entry);
      }
      if (added.length > 0) index.addAll(added);
    },

    search(text, limit = SEARCH_RESULT_LIMIT) {
      const query = parseSearchQuery(text);
      const terms = queryTerms(query.text);
      const filtered = query.methods.length > 0 || query.collections.length > 0;
      if (terms.length === 0) {
        if (!filtered) return [];
        return [...entries.values()]
          .filter((entry) => passes(entry, query))
          .sort(compareByName)
          .slice(0, limit)
          .map((entry) => hit(entry, 0, {}, []));
      }
      const hits: SearchHit[] = [];
      const results = index.search({ combineWith: "AND", queries: terms.map(termQuery) });
      for (const result of results) {
        const entry = entries.get(result.id as string);
        if (!entry || (filtered && !passes(entry, query))) continue;
        const match: SearchHit["match"] = {};
        for (const [term, fields] of Object.entries(result.match)) {
          for (const field of fields as SearchField[]) (match[field] ??= []).push(term);
        }
        hits.push(hit(entry, result.score, match, result.queryTerms));
        if (hits.length === limit) break;
      }
      return hits;
    },
  };
}
