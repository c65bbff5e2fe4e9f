// Terms and where they occur. Each occurrence is a slot with a few bits (the fields the term is
// in there); a term's occurrences are kept by slot, packed with all other terms' in one flat
// array, with the few added since the last packing beside it. The terms are also kept sorted,
// each with its id, for lookups by beginning and by edit distance.
import { mergeSorted, sortTerms } from "./sortedTerms";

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

  toArray(): Int32Array {
    return this.data.slice(0, this.length);
  }
}

export class TermTable {
  private readonly ids = new Map<string, number>();
  private terms: string[] = [];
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
    let id = this.ids.get(term);
    if (id === undefined) {
      id = this.terms.length;
      this.ids.set(term, id);
      this.terms.push(term);
      this.later.push(undefined);
      this.newTerms.push(term);
      this.newIds.push(id);
    }
    return id;
  }

  /**
   * Notes that the term with this id occurs in the slot, in the fields of `bits`. Slots come in
   * rising order; a term met in two fields of a slot may be noted twice, its boosts adding up.
   */
  add(id: number, slot: number, bits: number): void {
    this.added.push(id);
    this.added.push((slot << OCCURRENCE_BITS) | bits);
  }

  /** Calls `visit` with each occurrence (slot << OCCURRENCE_BITS | bits) of the term with this id. */
  eachOccurrence(id: number, visit: (code: number) => void): void {
    const { packed } = this;
    for (let at = this.start[id]!, end = this.start[id + 1]!; at < end; at++) visit(packed[at]!);
    const later = this.later[id];
    if (later) for (const code of later) visit(code);
  }

  /** Takes in what was added: many occurrences are packed with the rest, a few kept beside. */
  settle(): void {
    const count = this.terms.length;
    const { data, length } = this.added;
    if (length * 2 > this.packed.length) this.repack();
    else {
      for (let at = 0; at < length; at += 2) (this.later[data[at]!] ??= []).push(data[at + 1]!);
      if (this.start.length < count + 1) {
        const start = new Int32Array(count + 1).fill(this.packed.length);
        start.set(this.start);
        this.start = start;
      }
    }
    this.added = new IntList(1 << 16);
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
    this.ids.clear();
    terms.forEach((term, id) => this.ids.set(term, id));
    this.terms = terms;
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
