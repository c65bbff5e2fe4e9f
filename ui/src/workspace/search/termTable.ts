// Terms and where they occur. Each occurrence is a slot with a few bits (the fields the term is
// in there); a term's occurrences are kept by slot, packed with all other terms' in one flat
// array, with the few added since the last packing beside it. The terms are also kept sorted,
// each with its id, for lookups by beginning and by edit distance. Terms are found by a hash of
// their characters, so a word of a longer text is looked up without cutting it out first.
import { mergeSorted, sortTerms } from "./sortedTerms";
import { ASCII_SEPARATORS, splitWords } from "./tokenize";

export const OCCURRENCE_BITS = 5;
export const OCCURRENCE_MASK = (1 << OCCURRENCE_BITS) - 1;

/** A growing list of 32-bit integers: large lists of plain numbers cost the garbage collector dearly. */
export class IntList {
  data: Int32Array;
  length = 0;

  constructor(room = 16) {
    this.data = new Int32Array(room);
  }

  push(value: number): void {
    if (this.length === this.data.length) {
      const data = new Int32Array(this.data.length * 2);
      data.set(this.data);
      this.data = data;
    }
    this.data[this.length++] = value;
  }

  /** Makes room for `count` values in all. */
  reserve(count: number): void {
    if (count <= this.data.length) return;
    const data = new Int32Array(count);
    data.set(this.data.subarray(0, this.length));
    this.data = data;
  }

  toArray(): Int32Array {
    return this.data.slice(0, this.length);
  }
}

const FNV_OFFSET = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

function hashOf(term: string): number {
  let hash = FNV_OFFSET;
  for (let at = 0; at < term.length; at++) hash = Math.imul(hash ^ term.charCodeAt(at), FNV_PRIME);
  return hash;
}

/** A code of A to Z in lower case; any other code as it is. */
const lowerAscii = (code: number) => (code >= 65 && code <= 90 ? code + 32 : code);

export class TermTable {
  private terms: string[] = [];
  private hashes = new IntList();
  /** Open addressing by hash: a term's id plus one, 0 where free. */
  private places = new Int32Array(1 << 10);
  /** Term `id` occurs at packed[start[id]] up to packed[start[id + 1]], then in later[id]. */
  start: Int32Array = new Int32Array(1);
  packed: Int32Array = new Int32Array(0);
  later: (number[] | undefined)[] = [];
  /** Occurrences added since the last settle: term id, then code. */
  private added = new IntList(1 << 16);
  private newTerms: string[] = [];
  private newIds = new IntList();
  sorted: string[] = [];
  sortedIds: Int32Array = new Int32Array(0);

  /** The term's id; a new term gets one. */
  idOf(term: string): number {
    const hash = hashOf(term);
    const { places, terms } = this;
    const hashes = this.hashes.data;
    const mask = places.length - 1;
    let place = hash & mask;
    for (let held = places[place]!; held !== 0; held = places[place]!) {
      if (hashes[held - 1] === hash && terms[held - 1] === term) return held - 1;
      place = (place + 1) & mask;
    }
    return this.newTerm(term, hash, place);
  }

  /**
   * Appends to `ids` the id of each word of the text, lower-cased, as `splitWords` splits it; new
   * words get one. A text of ASCII alone is split here, each word looked up by its characters.
   */
  wordIds(text: string, ids: IntList): void {
    const mark = ids.length;
    let from = -1;
    let hash = FNV_OFFSET;
    for (let at = 0; at <= text.length; at++) {
      const code = at < text.length ? text.charCodeAt(at) : 32;
      if (code > 127) {
        ids.length = mark;
        for (const word of splitWords(text)) ids.push(this.idOf(word.toLowerCase()));
        return;
      }
      if (ASCII_SEPARATORS[code]) {
        if (from >= 0) ids.push(this.idOfWord(text, from, at, hash));
        from = -1;
        continue;
      }
      if (from < 0) {
        from = at;
        hash = FNV_OFFSET;
      }
      hash = Math.imul(hash ^ lowerAscii(code), FNV_PRIME);
    }
  }

  /** The id of the ASCII word text[from, to) in lower case, whose hash is given. */
  private idOfWord(text: string, from: number, to: number, hash: number): number {
    const { places, terms } = this;
    const hashes = this.hashes.data;
    const mask = places.length - 1;
    const length = to - from;
    let place = hash & mask;
    for (let held = places[place]!; held !== 0; held = places[place]!) {
      const term = terms[held - 1]!;
      if (hashes[held - 1] === hash && term.length === length) {
        let at = 0;
        while (at < length && term.charCodeAt(at) === lowerAscii(text.charCodeAt(from + at))) at++;
        if (at === length) return held - 1;
      }
      place = (place + 1) & mask;
    }
    return this.newTerm(text.slice(from, to).toLowerCase(), hash, place);
  }

  private newTerm(term: string, hash: number, place: number): number {
    const id = this.terms.length;
    this.places[place] = id + 1;
    this.terms.push(term);
    this.hashes.push(hash);
    this.newTerms.push(term);
    this.newIds.push(id);
    if (this.terms.length * 2 > this.places.length) this.placeAll(this.places.length * 2);
    return id;
  }

  /** Places every term again in a table of `size` places. */
  private placeAll(size: number): void {
    const places = new Int32Array(size);
    const hashes = this.hashes.data;
    const mask = size - 1;
    for (let id = 0; id < this.terms.length; id++) {
      let place = hashes[id]! & mask;
      while (places[place] !== 0) place = (place + 1) & mask;
      places[place] = id + 1;
    }
    this.places = places;
  }

  /**
   * Notes that the term with this id occurs in the slot, in the fields of `bits`. Slots come in
   * rising order; a term met in two fields of a slot may be noted twice, its boosts adding up.
   */
  add(id: number, slot: number, bits: number): void {
    this.added.push(id);
    this.added.push((slot << OCCURRENCE_BITS) | bits);
  }

  /** Notes that each of the terms with these ids occurs in the slot, in the fields of `bits`. */
  addAll(ids: Int32Array, slot: number, bits: number): void {
    for (let at = 0; at < ids.length; at++) this.add(ids[at]!, slot, bits);
  }

  /** Makes room for `count` occurrences to be added. */
  reserve(count: number): void {
    this.added.reserve(this.added.length + 2 * count);
  }

  /** Calls `visit` with each occurrence (slot << OCCURRENCE_BITS | bits) of the term with this id. */
  eachOccurrence(id: number, visit: (code: number) => void): void {
    const { packed } = this;
    for (let at = this.start[id]!, end = this.start[id + 1]!; at < end; at++) visit(packed[at]!);
    const later = this.later[id];
    if (later) for (const code of later) visit(code);
  }

  /** Takes in what was added: many occurrences are packed with the rest, a few kept beside. Pauses once, before sorting the new terms. */
  *settle(): Generator<void, void, undefined> {
    const count = this.terms.length;
    const { data, length } = this.added;
    if (length * 2 > this.packed.length) this.repack();
    else {
      while (this.later.length < count) this.later.push(undefined);
      for (let at = 0; at < length; at += 2) (this.later[data[at]!] ??= []).push(data[at + 1]!);
      if (this.start.length < count + 1) {
        const start = new Int32Array(count + 1).fill(this.packed.length);
        start.set(this.start);
        this.start = start;
      }
    }
    this.added = new IntList(1 << 16);
    yield;
    const newIds = this.newIds.toArray();
    sortTerms(this.newTerms, newIds);
    [this.sorted, this.sortedIds] = mergeSorted(this.sorted, this.sortedIds, this.newTerms, newIds);
    this.newTerms = [];
    this.newIds = new IntList();
  }

  private repack(): void {
    const count = this.terms.length;
    const start = new Int32Array(count + 1);
    for (let id = 0; id < this.start.length - 1; id++) start[id + 1] = this.start[id + 1]! - this.start[id]! + (this.later[id]?.length ?? 0);
    const { data, length } = this.added;
    for (let at = 0; at < length; at += 2) start[data[at]! + 1]! += 1;
    for (let id = 0; id < count; id++) start[id + 1]! += start[id]!;
    const packed = new Int32Array(start[count]!);
    const next = start.slice(0, count);
    for (let id = 0; id < this.start.length - 1; id++) this.eachOccurrence(id, (code) => (packed[next[id]!++] = code));
    for (let at = 0; at < length; at += 2) packed[next[data[at]!]!++] = data[at + 1]!;
    this.start = start;
    this.packed = packed;
    this.later = new Array<undefined>(count).fill(undefined);
  }

  /** Moves every occurrence to its slot's new number (-1: gone) and forgets the terms left without any. */
  renumber(moved: Int32Array): void {
    const newId = new Int32Array(this.terms.length).fill(-1);
    const terms: string[] = [];
    const codes = new IntList();
    const start = new IntList();
    start.push(0);
    this.terms.forEach((term, id) => {
      const before = codes.length;
      this.eachOccurrence(id, (code) => {
        const slot = moved[code >>> OCCURRENCE_BITS]!;
        if (slot >= 0) codes.push((slot << OCCURRENCE_BITS) | (code & OCCURRENCE_MASK));
      });
      if (codes.length === before) return;
      newId[id] = terms.length;
      terms.push(term);
      start.push(codes.length);
    });
    this.terms = terms;
    this.hashes = new IntList(terms.length + 1);
    for (const term of terms) this.hashes.push(hashOf(term));
    this.placeAll(this.places.length);
    this.packed = codes.toArray();
    this.start = start.toArray();
    this.later = new Array<undefined>(terms.length).fill(undefined);
    const sorted: string[] = [];
    const sortedIds = new IntList(this.sortedIds.length + 1);
    this.sortedIds.forEach((id, at) => {
      if (newId[id]! < 0) return;
      sorted.push(this.sorted[at]!);
      sortedIds.push(newId[id]!);
    });
    this.sorted = sorted;
    this.sortedIds = sortedIds.toArray();
  }
}
