export { SearchPalette, type SearchPaletteProps } from "./SearchPalette";
export { useSearchPaletteStore } from "./paletteStore";
export { buildSearchEntries, type SearchEntry, type SearchKind } from "./entries";
export { parseSearchQuery, type SearchQuery } from "./query";
export { createSearchIndex, SEARCH_BOOSTS, SEARCH_FIELDS, SEARCH_RESULT_LIMIT, type SearchHit, type SearchIndex } from "./searchIndex";
export { tokenizeUrl, urlFieldTerms } from "./tokenize";
