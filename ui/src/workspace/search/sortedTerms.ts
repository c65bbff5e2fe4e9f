// Lookups over a list of terms kept in code-unit order: the run of terms that begin with a
// prefix, the place a new term goes, and the terms within an edit distance of a word.

/** The first index at or after `from` whose term is not below `text`. */
export function lowerBound(sorted: readonly string[], text: string, from = 0): number {
  let lo = from;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid]! < text) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The end of the run of terms that begin with `prefix`, the run starting at or before `from`. */
export function prefixEnd(sorted: readonly string[], prefix: string, from: number): number {
  let lo = from;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid]!.startsWith(prefix)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The indexes [start, end) of the terms that begin with `prefix`. */
export function prefixRange(sorted: readonly string[], prefix: string): [number, number] {
  const start = lowerBound(sorted, prefix);
  return [start, prefixEnd(sorted, prefix, start)];
}

const charAt = (text: string, at: number) => (at < text.length ? text.charCodeAt(at) : -1);

/** Whether `a` comes after `b`, both known to agree before `from`. */
function after(a: string, b: string, from: number): boolean {
  for (let at = from; ; at++) {
    const x = charAt(a, at);
    const y = charAt(b, at);
    if (x !== y) return x > y;
    if (x < 0) return false;
  }
}

/**
 * Sorts the terms in code-unit order, moving each term's id along with it. Terms that share long
 * beginnings (URLs of one host) are compared character by character only once per beginning.
 */
export function sortTerms(terms: string[], ids: Int32Array): void {
  const swap = (a: number, b: number) => {
    const term = terms[a]!;
    terms[a] = terms[b]!;
    terms[b] = term;
    const id = ids[a]!;
    ids[a] = ids[b]!;
    ids[b] = id;
  };
  const sort = (lo: number, hi: number, depth: number): void => {
    while (hi - lo > 12) {
      const mid = (lo + hi) >>> 1;
      const [x, y, z] = [charAt(terms[lo]!, depth), charAt(terms[mid]!, depth), charAt(terms[hi - 1]!, depth)];
      const pivot = x < y ? (y < z ? y : x < z ? z : x) : x < z ? x : y < z ? z : y;
      let below = lo;
      let above = hi - 1;
      let i = lo;
      while (i <= above) {
        const code = charAt(terms[i]!, depth);
        if (code < pivot) swap(below++, i++);
        else if (code > pivot) swap(i, above--);
        else i++;
      }
      sort(lo, below, depth);
      sort(above + 1, hi, depth);
      if (pivot < 0) return;
      lo = below;
      hi = above + 1;
      depth += 1;
    }
    for (let i = lo + 1; i < hi; i++) {
      for (let j = i; j > lo && after(terms[j - 1]!, terms[j]!, depth); j--) swap(j - 1, j);
    }
  };
  sort(0, terms.length, 0);
}

/** The sorted terms with the new ones (sorted too) in their places, ids alongside. */
export function mergeSorted(terms: string[], ids: Int32Array, newTerms: string[], newIds: Int32Array): [string[], Int32Array] {
  if (newTerms.length === 0) return [terms, ids];
  if (terms.length === 0) return [newTerms, newIds];
  const mergedTerms = new Array<string>(terms.length + newTerms.length);
  const mergedIds = new Int32Array(mergedTerms.length);
  let a = 0;
  let b = 0;
  for (let out = 0; out < mergedTerms.length; out++) {
    if (b >= newTerms.length || (a < terms.length && terms[a]! <= newTerms[b]!)) {
      mergedTerms[out] = terms[a]!;
      mergedIds[out] = ids[a++]!;
    } else {
      mergedTerms[out] = newTerms[b]!;
      mergedIds[out] = newIds[b++]!;
    }
  }
  return [mergedTerms, mergedIds];
}

/**
 * Calls `visit` with the index and the distance of every term within `maxDistance` edits
 * (insertions, deletions, substitutions) of `word`. The terms are walked in order, each reusing
 * the rows of the edit table it shares with the term before it, and every run of terms whose
 * common beginning is already too far off is skipped at once.
 */
export function withinDistance(sorted: readonly string[], word: string, maxDistance: number, visit: (index: number, distance: number) => void): void {
  const width = word.length + 1;
  const maxDepth = word.length + maxDistance;
  const rows = new Int32Array((maxDepth + 1) * width);
  for (let x = 0; x < width; x++) rows[x] = x;
  let previous = "";
  let depth = 0; // rows 0..depth hold the table of previous's first `depth` characters
  let i = 0;
  while (i < sorted.length) {
    const term = sorted[i]!;
    let shared = 0;
    const limit = Math.min(depth, term.length);
    while (shared < limit && term.charCodeAt(shared) === previous.charCodeAt(shared)) shared++;
    let row = shared;
    let tooFar = false;
    const end = Math.min(term.length, maxDepth);
    while (row < end) {
      const code = term.charCodeAt(row);
      const above = row * width;
      const here = above + width;
      let least = (rows[here] = row + 1);
      for (let x = 1; x < width; x++) {
        const cost = word.charCodeAt(x - 1) === code ? 0 : 1;
        const value = Math.min(rows[above + x]! + 1, rows[here + x - 1]! + 1, rows[above + x - 1]! + cost);
        rows[here + x] = value;
        if (value < least) least = value;
      }
      row++;
      if (least > maxDistance) {
        tooFar = true;
        break;
      }
    }
    previous = term;
    depth = row;
    if (tooFar || term.length > maxDepth) {
      i = prefixEnd(sorted, term.slice(0, row), i + 1);
      continue;
    }
    const distance = rows[term.length * width + word.length]!;
    if (distance <= maxDistance) visit(i, distance);
    i++;
  }
}
