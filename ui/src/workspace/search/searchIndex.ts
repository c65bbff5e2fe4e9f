// The workspace's search index: entries kept in step with the items, and queries over them.
//
// Each entry lives in a slot. Every word of its fields goes into a table of terms, each term with
// the slots it occurs in and, per slot, the fields it occurs in; the URL's whole terms go into a
// second table. The terms are also kept sorted, so that the terms a query word begins, and those
// within its edit distance, are found by walking the sorted list. A query word's matches add up per slot in flat
// arrays, and only the best results are kept, never all matches sorted. A changed entry takes a
// new slot and its old one is skipped until the slots are packed again.
import type { SyncItem } from "../../sync/item";
import { entryChanged, searchEntryMaker, type EntryReuse, type SearchEntry, type SearchItems } from "./entries";
import { parseSearchQuery, queryTerms, type SearchQuery } from "./query";
import { prefixRange, withinDistance } from "./sortedTerms";
import { IntList, OCCURRENCE_BITS, OCCURRENCE_MASK, TermTable } from "./termTable";
import { splitWords, urlFieldTerms } from "./tokenize";

export const SEARCH_FIELDS = ["name", "collectionName", "folderPath", "method", "url", "urlTokens"] as const;
export type SearchField = (typeof SEARCH_FIELDS)[number];
export const SEARCH_BOOSTS: Partial<Record<SearchField, number>> = { name: 3, collectionName: 1.5, url: 2 };
export const SEARCH_FUZZINESS = 0.2;
export const SEARCH_MAX_EDITS = 6;
export const SEARCH_RESULT_LIMIT = 50;

/** The fields a query word is looked for in, each with its bit in a term's occurrence; the URL itself is matched by its beginning only. */
const WORD_FIELDS = ["name", "collectionName", "folderPath", "method", "urlTokens"] as const satisfies readonly SearchField[];

/** The summed boost of each combination of fields. */
const FIELDS_BOOST = Float64Array.from({ length: 1 << OCCURRENCE_BITS }, (_, mask) =>
  WORD_FIELDS.reduce((sum, field, bit) => (mask & (1 << bit) ? sum + (SEARCH_BOOSTS[field] ?? 1) : sum), 0),
);
const URL_BOOST = SEARCH_BOOSTS.url ?? 1;
/** A URL's occurrences carry no fields: their boost is in their weight. */
const NO_BOOST = new Float64Array(1 << OCCURRENCE_BITS).fill(1);

// How much a match counts: a whole term fully, the beginning of a longer term by how much of it
// the word covers, a term within the edit distance less the more edits it takes.
const prefixWeight = (word: number, term: number) => (word === term ? 1 : 0.25 + (0.5 * word) / term);
const fuzzyWeight = (word: number, edits: number) => (0.45 * word) / (word + edits);

/** The edits a query word may be off by. */
export function allowedEdits(word: string): number {
  return Math.min(SEARCH_MAX_EDITS, Math.round(word.length * SEARCH_FUZZINESS));
}

export interface SearchHit extends Omit<SearchEntry, "urlTokens"> {
  score: number;
  /** Per field, the indexed terms the query matched there. */
  match: Partial<Record<SearchField, string[]>>;
  queryTerms: string[];
}

export interface SearchIndex {
  readonly size: number;
  sync(items: SearchItems): void;
  /**
   * Queues bringing the index in step with the items, to be done a slice at a time by `work`, so
   * that a large workspace's first build does not hold up the window. Anything else asked of the
   * index meanwhile finishes the queued work first.
   */
  syncInSlices(items: SearchItems): void;
  /** Does queued work for about `ms` milliseconds; whether none is left. */
  work(ms: number): boolean;
  search(query: string, limit?: number): SearchHit[];
}

/** About how many word occurrences an item has: a first build makes room for them at once. */
const POSTINGS_PER_ITEM = 24;

/** The items a sync takes between looks at the clock. */
const ITEMS_PER_STEP = 250;

const byName = new Intl.Collator(undefined, { sensitivity: "base" });

export function compareByName(a: { name: string; id: string }, b: { name: string; id: string }): number {
  return byName.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

function passes(entry: SearchEntry, collection: string, query: SearchQuery): boolean {
  if (query.methods.length > 0 && !query.methods.includes(entry.method)) return false;
  return query.collections.length === 0 || query.collections.some((prefix) => collection.startsWith(prefix));
}

function hit(entry: SearchEntry, score: number, match: SearchHit["match"], terms: string[]): SearchHit {
  const { urlTokens: _tokens, ...shown } = entry;
  return { ...shown, score, match, queryTerms: terms };
}

const lowerWords = (text: string) => splitWords(text).map((word) => word.toLowerCase());

const splitUrlTokens = (tokens: string) => (tokens ? tokens.split(" ") : []);

function fieldTerms(entry: SearchEntry, field: (typeof WORD_FIELDS)[number]): string[] {
  return field === "urlTokens" ? splitUrlTokens(entry.urlTokens) : lowerWords(entry[field]);
}

const lowerUrlTerms = (url: string) => urlFieldTerms(url).map((term) => term.toLowerCase());

/** One query term's matches: the slots, each with its score, and the indexed terms it matched. */
interface TermMatches {
  term: string;
  slots: Int32Array;
  scores: Float64Array;
  terms: ReadonlySet<string>;
  /** The arrays `slots` and `scores` are the beginnings of. */
  room: MatchRoom;
}

interface MatchRoom {
  slots: Int32Array;
  scores: Float64Array;
}

/** The rooms of dropped matches kept for the next ones: a one-letter word matches nearly every slot, and new arrays that large each time bring on collections. */
const SPARE_ROOMS = 4;

/** What many entries share, worked out once per sync: the words of a text, the terms of a URL, a collection name in lower case. */
class SharedTerms {
  private readonly ofText = new Map<string, Int32Array>();
  private readonly ofUrlTokens = new Map<string, Int32Array>();
  private readonly ofUrl = new Map<string, Int32Array>();
  private readonly lowered = new Map<string, string>();
  private readonly scratch = new IntList();

  constructor(
    private readonly words: TermTable,
    private readonly urls: TermTable,
  ) {}

  /** The ids of the text's words, as names, paths and methods are split. */
  wordIds(text: string): Int32Array {
    let ids = this.ofText.get(text);
    if (!ids) {
      this.scratch.length = 0;
      this.words.wordIds(text, this.scratch);
      this.ofText.set(text, (ids = this.scratch.toArray()));
    }
    return ids;
  }

  /** The ids of the URL's words, kept joined by blanks. */
  urlTokenIds(tokens: string): Int32Array {
    let ids = this.ofUrlTokens.get(tokens);
    if (!ids) this.ofUrlTokens.set(tokens, (ids = Int32Array.from(splitUrlTokens(tokens), (token) => this.words.idOf(token))));
    return ids;
  }

  urlTermIds(url: string): Int32Array {
    let ids = this.ofUrl.get(url);
    if (!ids) this.ofUrl.set(url, (ids = Int32Array.from(lowerUrlTerms(url), (term) => this.urls.idOf(term))));
    return ids;
  }

  lower(text: string): string {
    let lower = this.lowered.get(text);
    if (lower === undefined) this.lowered.set(text, (lower = text.toLowerCase()));
    return lower;
  }
}

const bitOf = (field: (typeof WORD_FIELDS)[number]) => 1 << WORD_FIELDS.indexOf(field);
const [NAME_BIT, COLLECTION_BIT, FOLDER_BIT, METHOD_BIT, URL_TOKENS_BIT] = WORD_FIELDS.map(bitOf) as [number, number, number, number, number];

class WorkspaceSearchIndex implements SearchIndex {
  /** Each indexed item's slot; made when first needed, as a first build needs none. */
  private heldSlots: Map<string, number> | null = null;
  private syncs = 0;
  /** Queued sync work. */
  private pending: Generator<void, void, undefined> | null = null;
  private slots: (SearchEntry | undefined)[] = [];
  /** Per slot, the record its entry was made from: an unchanged record in an unchanged place keeps its entry. */
  private items: (SyncItem | undefined)[] = [];
  /** Per slot, the last sync that found its item. */
  private seen: number[] = [];
  private readonly nameIds = new IntList();
  /** Per slot, the entry's collection name in lower case. */
  private collections: string[] = [];
  private emptySlots = 0;
  /** Per slot, 1 when empty: looked at for every occurrence a query meets, so kept small. */
  private empty = new Uint8Array(0);
  private readonly words = new TermTable();
  private readonly urls = new TermTable();
  /** The slots in name order, and each slot's place in it. */
  private nameOrder: number[] = [];
  private newNames: number[] = [];
  private nameRank = new Int32Array(0);
  private rankStale = false;

  // Per slot scratch of a query: the step that last reached the slot, and its score so far.
  private reached = new Uint32Array(0);
  private score = new Float64Array(0);
  private step = 0;
  /** The slots a query term reaches, gathered here and then copied out. */
  private readonly found = new IntList(1024);
  /** The matches of the last query's terms, for the next keystroke. */
  private lastMatches = new Map<string, TermMatches>();
  private readonly spareRooms: MatchRoom[] = [];

  get size(): number {
    this.finishWork();
    return this.entryCount;
  }

  private get entryCount(): number {
    return this.slots.length - this.emptySlots;
  }

  sync(items: SearchItems): void {
    this.finishWork();
    for (const _ of this.syncSteps(items));
  }

  syncInSlices(items: SearchItems): void {
    const before = this.pending;
    this.pending = (function* (index: WorkspaceSearchIndex) {
      if (before) yield* before;
      yield* index.syncSteps(items);
    })(this);
  }

  work(ms: number): boolean {
    const until = performance.now() + ms;
    while (this.pending) {
      if (this.pending.next().done) this.pending = null;
      else if (performance.now() >= until) return false;
    }
    return true;
  }

  private finishWork(): void {
    this.work(Infinity);
  }

  /** Brings the index in step with the items, pausing every few hundred items. */
  private *syncSteps(items: SearchItems): Generator<void, void, undefined> {
    const seen = ++this.syncs;
    // A first build has nothing to look up.
    const fresh = this.entryCount === 0;
    if (fresh) {
      this.heldSlots = null;
      this.words.reserve(items.size * POSTINGS_PER_ITEM);
    }
    const held = fresh ? null : this.held();
    const reuse: EntryReuse = (item, collectionName, folderPath) => {
      const slot = held!.get(item.id);
      if (slot === undefined || this.items[slot] !== item) return undefined;
      const entry = this.slots[slot]!;
      return entry.collectionName === collectionName && entry.folderPath === folderPath ? entry : undefined;
    };
    const entryOf = searchEntryMaker(items, fresh ? undefined : reuse);
    const shared = new SharedTerms(this.words, this.urls);
    let changed = false;
    let count = 0;
    for (const item of items.values()) {
      if (++count % ITEMS_PER_STEP === 0) yield;
      const entry = entryOf(item);
      if (entry && this.take(entry, item, seen, shared, held)) changed = true;
    }
    held?.forEach((slot, id) => {
      if (this.seen[slot] === seen) return;
      this.emptySlot(slot);
      held.delete(id);
      changed = true;
    });
    if (changed) yield* this.settle();
  }

  search(text: string, limit = SEARCH_RESULT_LIMIT): SearchHit[] {
    this.finishWork();
    const query = parseSearchQuery(text);
    const terms = queryTerms(query.text);
    const filtered = query.methods.length > 0 || query.collections.length > 0;
    if (limit <= 0 || (terms.length === 0 && !filtered)) return [];
    if (terms.length === 0) {
      const hits: SearchHit[] = [];
      for (const slot of this.nameOrder) {
        const entry = this.slots[slot]!;
        if (!passes(entry, this.collections[slot]!, query)) continue;
        hits.push(hit(entry, 0, {}, []));
        if (hits.length === limit) break;
      }
      return hits;
    }

    const previous = this.lastMatches;
    for (const [term, matches] of previous) if (!terms.includes(term)) this.release(matches);
    this.lastMatches = new Map();
    for (const term of terms) this.lastMatches.set(term, previous.get(term) ?? this.matchTerm(term));
    const matches = [...this.lastMatches.values()].sort((a, b) => a.slots.length - b.slots.length);

    // Every term required: a slot stays while each term in turn reaches it, adding its score.
    const { reached, score } = this;
    const first = matches[0]!;
    let step = this.nextStep();
    for (let i = 0; i < first.slots.length; i++) {
      reached[first.slots[i]!] = step;
      score[first.slots[i]!] = first.scores[i]!;
    }
    for (const next of matches.slice(1)) {
      const before = step;
      step = this.nextStep();
      for (let i = 0; i < next.slots.length; i++) {
        const slot = next.slots[i]!;
        if (reached[slot] !== before) continue;
        reached[slot] = step;
        score[slot] = score[slot]! + next.scores[i]!;
      }
    }

    const best = this.best(first.slots, step, filtered ? query : null, limit);
    return best.map((slot) => this.matchedHit(slot, matches));
  }

  /** The slot's entry as a hit, with the indexed terms each of the query's terms matched in it. */
  private matchedHit(slot: number, matches: TermMatches[]): SearchHit {
    const entry = this.slots[slot]!;
    const match: SearchHit["match"] = {};
    const found = new Set<string>();
    const note = (field: SearchField, term: string) => {
      const list = (match[field] ??= []);
      if (!list.includes(term)) list.push(term);
      found.add(term);
    };
    for (const { term, terms } of matches) {
      for (const field of WORD_FIELDS) for (const word of fieldTerms(entry, field)) if (terms.has(word)) note(field, word);
      for (const url of lowerUrlTerms(entry.url)) if (url.startsWith(term)) note("url", url);
    }
    return hit(entry, this.score[slot]!, match, [...found]);
  }

  /** Up to `limit` of the slots the last step reached that pass the filters, best first: by score, then by name. */
  private best(candidates: Int32Array, step: number, query: SearchQuery | null, limit: number): number[] {
    if (this.rankStale) {
      for (let i = 0; i < this.nameOrder.length; i++) this.nameRank[this.nameOrder[i]!] = i;
      this.rankStale = false;
    }
    const { reached, score, nameRank } = this;
    const worse = (a: number, b: number) => score[a]! < score[b]! || (score[a] === score[b] && nameRank[a]! > nameRank[b]!);
    // A heap with the worst kept slot on top.
    const heap: number[] = [];
    const siftDown = (at: number) => {
      for (;;) {
        const left = 2 * at + 1;
        if (left >= heap.length) return;
        const child = left + 1 < heap.length && worse(heap[left + 1]!, heap[left]!) ? left + 1 : left;
        if (!worse(heap[child]!, heap[at]!)) return;
        [heap[at], heap[child]] = [heap[child]!, heap[at]!];
        at = child;
      }
    };
    for (let i = 0; i < candidates.length; i++) {
      const slot = candidates[i]!;
      if (reached[slot] !== step) continue;
      if (heap.length === limit && !worse(heap[0]!, slot)) continue;
      if (query && !passes(this.slots[slot]!, this.collections[slot]!, query)) continue;
      if (heap.length < limit) {
        heap.push(slot);
        for (let at = heap.length - 1; at > 0; ) {
          const parent = (at - 1) >> 1;
          if (!worse(heap[at]!, heap[parent]!)) break;
          [heap[at], heap[parent]] = [heap[parent]!, heap[at]!];
          at = parent;
        }
      } else {
        heap[0] = slot;
        siftDown(0);
      }
    }
    return heap.sort((a, b) => (worse(a, b) ? 1 : worse(b, a) ? -1 : 0));
  }

  /**
   * The slots a query term matches: those whose URL it begins, and those where every word of it
   * matches a term of the word fields exactly, by its beginning, or within the allowed edits.
   */
  private matchTerm(term: string): TermMatches {
    const { reached, found } = this;
    found.length = 0;
    const matched = new Set<string>();
    let step = this.nextStep();
    const words = lowerWords(term);
    for (let index = 0; index < words.length && (index === 0 || found.length > 0); index++) {
      const before = step;
      if (index > 0) step = this.nextStep();
      this.eachTerm(words[index]!, (id, text, weight) => {
        matched.add(text);
        this.takeTerm(this.words, id, weight, FIELDS_BOOST, step, before, index === 0);
      });
      if (index === 0) continue;
      let kept = 0;
      for (let at = 0; at < found.length; at++) if (reached[found.data[at]!] === step) found.data[kept++] = found.data[at]!;
      found.length = kept;
    }

    const lower = term.toLowerCase();
    const { sorted, sortedIds } = this.urls;
    const [start, end] = prefixRange(sorted, lower);
    for (let i = start; i < end; i++) this.takeTerm(this.urls, sortedIds[i]!, URL_BOOST * prefixWeight(lower.length, sorted[i]!.length), NO_BOOST, step, step, true);
    const room = this.roomFor(found.length);
    const slots = room.slots.subarray(0, found.length);
    const scores = room.scores.subarray(0, found.length);
    slots.set(found.data.subarray(0, found.length));
    for (let at = 0; at < slots.length; at++) scores[at] = this.score[slots[at]!]!;
    return { term: lower, slots, scores, terms: matched, room };
  }

  /** The smallest spare room that holds `count` matches, or a new one. */
  private roomFor(count: number): MatchRoom {
    let best = -1;
    this.spareRooms.forEach((room, at) => {
      if (room.slots.length >= count && (best < 0 || room.slots.length < this.spareRooms[best]!.slots.length)) best = at;
    });
    if (best >= 0) return this.spareRooms.splice(best, 1)[0]!;
    const size = Math.max(64, count);
    return { slots: new Int32Array(size), scores: new Float64Array(size) };
  }

  private release(matches: TermMatches): void {
    this.spareRooms.push(matches.room);
    if (this.spareRooms.length > SPARE_ROOMS) this.spareRooms.shift();
  }

  /**
   * Adds each occurrence of the term, `weight` times its fields' boost, to its slot's score in this
   * step. A slot the step has not reached yet goes on when the step before reached it, or joins the
   * matches when `joins` (the term's first word, and its URL beginnings).
   */
  private takeTerm(table: TermTable, id: number, weight: number, boosts: Float64Array, step: number, before: number, joins: boolean): void {
    this.takeCodes(table.packed, table.start[id]!, table.start[id + 1]!, weight, boosts, step, before, joins);
    const later = table.later[id];
    if (later) this.takeCodes(later, 0, later.length, weight, boosts, step, before, joins);
  }

  private takeCodes(codes: ArrayLike<number>, from: number, to: number, weight: number, boosts: Float64Array, step: number, before: number, joins: boolean): void {
    const { reached, score, found, empty } = this;
    const someEmpty = this.emptySlots > 0;
    for (let at = from; at < to; at++) {
      const code = codes[at]!;
      const slot = code >>> OCCURRENCE_BITS;
      if (someEmpty && empty[slot]) continue;
      const gain = weight * boosts[code & OCCURRENCE_MASK]!;
      const was = reached[slot];
      if (was === step) score[slot] = score[slot]! + gain;
      else if (joins) {
        reached[slot] = step;
        score[slot] = gain;
        found.push(slot);
      } else if (was === before) {
        reached[slot] = step;
        score[slot] = score[slot]! + gain;
      }
    }
  }

  /** Calls `visit` with every term of the word fields the word matches, and how much that match counts. */
  private eachTerm(word: string, visit: (id: number, term: string, weight: number) => void): void {
    const { sorted, sortedIds } = this.words;
    const [start, end] = prefixRange(sorted, word);
    for (let i = start; i < end; i++) visit(sortedIds[i]!, sorted[i]!, prefixWeight(word.length, sorted[i]!.length));
    const edits = allowedEdits(word);
    if (edits === 0) return;
    withinDistance(sorted, word, edits, (i, distance) => {
      if (i < start || i >= end) visit(sortedIds[i]!, sorted[i]!, fuzzyWeight(word.length, distance));
    });
  }

  private nextStep(): number {
    if (this.step === 0xffffffff) {
      this.reached.fill(0);
      this.step = 0;
    }
    return ++this.step;
  }

  private held(): Map<string, number> {
    if (!this.heldSlots) {
      this.heldSlots = new Map();
      this.slots.forEach((entry, slot) => entry && this.heldSlots!.set(entry.id, slot));
    }
    return this.heldSlots;
  }

  /** Takes in the item's entry: whether the index changed. */
  private take(entry: SearchEntry, item: SyncItem, seen: number, shared: SharedTerms, held: Map<string, number> | null): boolean {
    const slot = held?.get(entry.id);
    if (slot !== undefined) {
      this.seen[slot] = seen;
      this.items[slot] = item;
      const old = this.slots[slot]!;
      if (old === entry) return false;
      if (!entryChanged(old, entry)) {
        this.slots[slot] = entry;
        return false;
      }
      this.emptySlot(slot);
    }
    const filled = this.fill(entry, item, seen, shared);
    held?.set(entry.id, filled);
    return true;
  }

  /** Gives the entry a new slot and files its terms under it. */
  private fill(entry: SearchEntry, item: SyncItem, seen: number, shared: SharedTerms): number {
    const { words, nameIds } = this;
    const slot = this.slots.length;
    this.slots.push(entry);
    this.items.push(item);
    this.seen.push(seen);
    this.collections.push(shared.lower(entry.collectionName));
    this.newNames.push(slot);
    nameIds.length = 0;
    words.wordIds(entry.name, nameIds);
    for (let at = 0; at < nameIds.length; at++) words.add(nameIds.data[at]!, slot, NAME_BIT);
    words.addAll(shared.wordIds(entry.collectionName), slot, COLLECTION_BIT);
    words.addAll(shared.wordIds(entry.folderPath), slot, FOLDER_BIT);
    words.addAll(shared.wordIds(entry.method), slot, METHOD_BIT);
    words.addAll(shared.urlTokenIds(entry.urlTokens), slot, URL_TOKENS_BIT);
    this.urls.addAll(shared.urlTermIds(entry.url), slot, 0);
    return slot;
  }

  private emptySlot(slot: number): void {
    this.slots[slot] = undefined;
    this.empty[slot] = 1;
    this.items[slot] = undefined;
    this.emptySlots += 1;
  }

  /** After a change: the new terms and names in their places, the slots packed when many are empty. */
  private *settle(): Generator<void, void, undefined> {
    for (const matches of this.lastMatches.values()) this.release(matches);
    this.lastMatches = new Map();
    this.rankStale = true;
    yield* this.words.settle();
    yield* this.urls.settle();
    if (this.emptySlots > 1024 && this.emptySlots > this.slots.length / 2) this.pack();
    if (this.nameOrder.length + this.newNames.length > this.entryCount) this.nameOrder = this.nameOrder.filter((slot) => this.slots[slot]);
    yield* this.placeNames();
    if (this.reached.length < this.slots.length) {
      const room = Math.max(this.slots.length, this.reached.length * 2);
      this.reached = new Uint32Array(room);
      this.score = new Float64Array(room);
      this.nameRank = new Int32Array(room);
      const empty = new Uint8Array(room);
      empty.set(this.empty);
      this.empty = empty;
      this.step = 0;
    }
  }

  private *placeNames(): Generator<void, void, undefined> {
    const added = this.newNames.filter((slot) => this.slots[slot]);
    this.newNames = [];
    if (added.length === 0) return;
    const compare = (a: number, b: number) => compareByName(this.slots[a]!, this.slots[b]!);
    if (added.length > 64 && added.length * 16 > this.nameOrder.length) {
      // In code-unit order of the lower-cased names most slots are already near their places, and
      // the sort by the collator, far slower per comparison, then needs few comparisons.
      const lower = new Array<string>(this.slots.length);
      for (const slot of added) lower[slot] = this.slots[slot]!.name.toLowerCase();
      for (const slot of this.nameOrder) lower[slot] = this.slots[slot]!.name.toLowerCase();
      const near = yield* sortInSteps(this.nameOrder.concat(added), (a, b) => (lower[a]! < lower[b]! ? -1 : lower[a]! > lower[b]! ? 1 : 0));
      this.nameOrder = yield* sortInSteps(near, compare);
      return;
    }
    for (const slot of added) {
      let lo = 0;
      let hi = this.nameOrder.length;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        if (compare(this.nameOrder[mid]!, slot) < 0) lo = mid + 1;
        else hi = mid;
      }
      this.nameOrder.splice(lo, 0, slot);
    }
  }

  /** Numbers the filled slots again from nought, dropping the empty ones and the terms left without slots. */
  private pack(): void {
    const moved = new Int32Array(this.slots.length).fill(-1);
    const slots: SearchEntry[] = [];
    const items: SyncItem[] = [];
    const seen: number[] = [];
    const collections: string[] = [];
    this.slots.forEach((entry, slot) => {
      if (!entry) return;
      moved[slot] = slots.length;
      slots.push(entry);
      items.push(this.items[slot]!);
      seen.push(this.seen[slot]!);
      collections.push(this.collections[slot]!);
    });
    this.heldSlots = null;
    this.words.renumber(moved);
    this.urls.renumber(moved);
    const keep = (list: number[]) => list.flatMap((slot) => (moved[slot]! >= 0 ? [moved[slot]!] : []));
    this.nameOrder = keep(this.nameOrder);
    this.newNames = keep(this.newNames);
    this.slots = slots;
    this.items = items;
    this.seen = seen;
    this.collections = collections;
    this.emptySlots = 0;
    this.empty.fill(0);
  }
}

/** Runs of a long sort sorted at once; the runs are then merged, pausing every so many places. */
const SORTED_RUN = 4096;

/** The list sorted by `compare`, in steps: runs first, then merges of two runs at a time. Under a total order, as `list.sort(compare)` would. */
function* sortInSteps(list: number[], compare: (a: number, b: number) => number): Generator<void, number[], undefined> {
  let runs: number[][] = [];
  for (let at = 0; at < list.length; at += SORTED_RUN) {
    runs.push(list.slice(at, at + SORTED_RUN).sort(compare));
    yield;
  }
  while (runs.length > 1) {
    const merged: number[][] = [];
    for (let i = 0; i + 1 < runs.length; i += 2) {
      const [a, b] = [runs[i]!, runs[i + 1]!];
      if (compare(a.at(-1)!, b[0]!) < 0) {
        merged.push(a.concat(b));
        continue;
      }
      const out: number[] = [];
      let x = 0;
      let y = 0;
      while (x < a.length && y < b.length) {
        out.push(compare(b[y]!, a[x]!) < 0 ? b[y++]! : a[x++]!);
        if (out.length % SORTED_RUN === 0) yield;
      }
      while (x < a.length) out.push(a[x++]!);
      while (y < b.length) out.push(b[y++]!);
      merged.push(out);
    }
    if (runs.length % 2 === 1) merged.push(runs.at(-1)!);
    runs = merged;
  }
  return runs[0] ?? [];
}

export function createSearchIndex(): SearchIndex {
  return new WorkspaceSearchIndex();
}
